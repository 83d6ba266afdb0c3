#pragma once
// A surface over the recording device: it counts configurations and presentations, and hands
// out the acquire results a test queues (Ok when none are queued).

#include "platform/gpu/recording_device.hpp"
#include "platform/gpu/surface.hpp"

#include <deque>
#include <utility>

namespace lumo::gpu {

class RecordingSurface final : public Surface {
public:
    explicit RecordingSurface(bool bottom_up = false) : bottom_up_(bottom_up) {}

    Result<void> request_device() override {
        if (!fail_device) return {};
        return fail(*fail_device);
    }
    Device& device() override { return device_; }
    RecordingDevice& recorder() { return device_; }
    std::string_view backend() const override { return "Recording"; }
    void configure(std::uint32_t width, std::uint32_t height) override { configured.emplace_back(width, height); }
    Acquire acquire() override {
        ++acquired;
        if (next_acquire.empty()) return Acquire::Ok;
        Acquire result = next_acquire.front();
        next_acquire.pop_front();
        return result;
    }
    void present() override { ++presented; }
    bool bottom_up() const override { return bottom_up_; }

    std::vector<std::pair<std::uint32_t, std::uint32_t>> configured;
    std::deque<Acquire> next_acquire;
    std::optional<std::string> fail_device;
    int acquired = 0;
    int presented = 0;

private:
    RecordingDevice device_;
    bool bottom_up_;
};

} // namespace lumo::gpu
