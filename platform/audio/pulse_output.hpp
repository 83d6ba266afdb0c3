#pragma once
// The output on a PulseAudio sink: one float stereo stream with about 40 ms of buffer, mixed on
// the PulseAudio loop's thread as the server asks for data. While the mixer stays idle the
// stream is corked, so neither the server nor this process wakes for silence.

#include "platform/audio/output.hpp"
#include "platform/audio/pulse_connection.hpp"

#include <atomic>
#include <memory>
#include <optional>
#include <string>

namespace lumo::audio {

class PulseOutput final : public Output {
public:
    // Opens a stream on the sink of that name, or on the server's default sink. Fails when no
    // server answers or the stream cannot be set up.
    static Result<std::unique_ptr<PulseOutput>> open(const std::optional<std::string>& sink);
    ~PulseOutput() override;

    std::string name() const override { return "PulseAudio"; }
    Result<void> start(Mixer& mixer) override;
    void wake() override;

    // The server's index of the stream (what `pactl list sink-inputs` shows).
    std::uint32_t stream_index() const;

private:
    PulseOutput() = default;
    static void write_requested(pa_stream* stream, std::size_t bytes, void* self);
    void write(std::size_t bytes);

    std::unique_ptr<PulseConnection> connection_;
    pa_stream* stream_ = nullptr;
    Mixer* mixer_ = nullptr;  // set under the loop's lock
    std::size_t idle_frames_ = 0;
    bool realtime_asked_ = false;
    std::size_t cork_after_frames_ = 0;
    std::atomic<bool> corked_{true};
    std::atomic<std::uint32_t> wake_seq_{0};
};

} // namespace lumo::audio
