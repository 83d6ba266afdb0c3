#pragma once
// The output without a device: a thread that mixes 10 ms blocks at absolute steady-clock
// deadlines (so positions keep real time without drift) and hands each block to an optional
// sink, which is how tests hear the mix. While the mixer is idle the thread sleeps until woken.
// An unpaced output mixes only when told to, for tests that step through blocks.

#include "platform/audio/output.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <thread>
#include <vector>

namespace lumo::audio {

class NullOutput final : public Output {
public:
    static constexpr std::size_t block_frames = engine_rate / 100;

    // `first_frame`: where the block stands on the output's timeline, counted in frames from
    // the output's start at real time; blocks skipped while asleep leave gaps.
    using Sink = std::function<void(std::int64_t first_frame, std::span<const float> block)>;

    struct Options {
        Sink sink{};
        bool paced = true;
    };

    explicit NullOutput(Options options);
    ~NullOutput() override;

    std::string name() const override { return "null"; }
    Result<void> start(Mixer& mixer) override;
    void wake() override;

    // Unpaced: mixes `blocks` blocks now, on the caller's thread.
    void advance(std::size_t blocks);
    // The frame of the timeline that the steady clock's `ns` falls on.
    std::int64_t frame_at(std::int64_t ns) const;

private:
    void run(std::stop_token stop);
    void mix_block(std::int64_t index, std::int64_t start_ns);

    Options options_;
    Mixer* mixer_ = nullptr;
    std::int64_t origin_ns_ = 0;
    std::int64_t next_block_ = 0;  // unpaced
    std::vector<float> block_;
    std::atomic<std::uint32_t> wake_seq_{0};
    std::atomic<std::int64_t> woken_ns_{0};  // when the last command came
    std::jthread thread_;
};

} // namespace lumo::audio
