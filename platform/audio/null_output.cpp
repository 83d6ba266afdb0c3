#include "platform/audio/null_output.hpp"

#include "platform/audio/realtime.hpp"

#include <pthread.h>

#include <chrono>

namespace lumo::audio {

namespace {
constexpr std::int64_t block_ns = 10'000'000;
// A thread held up by a busy machine mixes the blocks it missed at once, so positions stay on
// real time; further behind than this (the process was stopped) the timeline jumps ahead
// instead, as a device would drop them.
constexpr std::int64_t max_lag_ns = 5'000'000'000;

void sleep_until_ns(std::int64_t ns) {
    std::this_thread::sleep_until(std::chrono::steady_clock::time_point(std::chrono::nanoseconds(ns)));
}
} // namespace

NullOutput::NullOutput(Options options) : options_(std::move(options)), block_(block_frames * 2) {}

NullOutput::~NullOutput() {
    if (thread_.joinable()) {
        thread_.request_stop();
        wake();
        thread_.join();
    }
}

Result<void> NullOutput::start(Mixer& mixer) {
    mixer_ = &mixer;
    origin_ns_ = now_ns();
    if (options_.paced) {
        thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
        pthread_setname_np(thread_.native_handle(), "audio-mixer");
    }
    return {};
}

void NullOutput::wake() {
    woken_ns_.store(now_ns());
    wake_seq_.fetch_add(1);
    wake_seq_.notify_all();
}

std::int64_t NullOutput::frame_at(std::int64_t ns) const {
    return (ns - origin_ns_) * static_cast<std::int64_t>(engine_rate) / 1'000'000'000;
}

void NullOutput::mix_block(std::int64_t index, std::int64_t start_ns) {
    mixer_->render(block_, start_ns);
    if (options_.sink) options_.sink(index * static_cast<std::int64_t>(block_frames), block_);
}

void NullOutput::advance(std::size_t blocks) {
    // Stepped blocks have no place in real time: each counts as heard in full at once, so a
    // position read after it is the one at its end.
    for (std::size_t i = 0; i < blocks; ++i, ++next_block_) mix_block(next_block_, 0);
}

void NullOutput::run(std::stop_token stop) {
    make_thread_realtime();
    std::int64_t index = 0;
    while (!stop.stop_requested()) {
        const std::int64_t deadline = origin_ns_ + index * block_ns;
        sleep_until_ns(deadline);
        mix_block(index, deadline);
        ++index;
        const auto seen = wake_seq_.load();
        bool slept = false;
        if (mixer_->idle() && !stop.stop_requested()) {
            wake_seq_.wait(seen);
            slept = true;
        }
        // After a sleep the timeline picks up at the first block that begins after the command
        // that woke the thread, so a sound never lands before its command nor a block after it,
        // however late the thread itself wakes.
        const auto next_block_after = [&](std::int64_t ns) { return (ns - origin_ns_ + block_ns - 1) / block_ns; };
        if (slept) index = std::max(index, next_block_after(woken_ns_.load()));
        const std::int64_t now = now_ns();
        if (now - (origin_ns_ + index * block_ns) > max_lag_ns) index = std::max(index, next_block_after(now));
    }
}

} // namespace lumo::audio
