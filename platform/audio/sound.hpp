#pragma once
// What the program holds of a playing sound: how it was started, and a handle that steers it and
// reads its position while the mixer plays it.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace lumo::audio {

// The rate the mixer runs at; sounds from memory are interleaved stereo f32 at this rate.
inline constexpr int engine_rate = 44100;
// Beyond this many sounds at once a play is refused.
inline constexpr std::size_t max_sounds = 256;
inline constexpr double min_rate = 0.05;
inline constexpr double max_rate = 16.0;

// A decoded sound, shared by every play of it and never copied per play.
using SoundData = std::shared_ptr<const std::vector<float>>;

struct PlaySettings {
    double start_seconds = 0;               // where in the sound it starts
    std::optional<double> fade_in_seconds{};  // none: full gain from the first frame
    double gain_db = 0;
    double rate = 1;  // clamped to 0.05..16; 2 plays twice as fast (and an octave higher)
    double pan = 0;   // -1 (left only) .. 1 (right only)
    bool loop = false;  // the whole sound again and again
};

class StreamSource;

namespace detail {

class Control;

// Published by the mixer after every block: the sound's position over that block, so that a
// reader between two blocks sees it move with real time rather than in 10 ms steps.
class VoiceState {
public:
    void publish(double from_seconds, double to_seconds, std::int64_t block_start_ns, std::int64_t block_ns);
    void mark_stopped() { stopped_.store(true, std::memory_order_release); }

    double position(std::int64_t now_ns) const;
    bool stopped() const { return stopped_.load(std::memory_order_acquire); }

private:
    std::atomic<std::uint32_t> seq_{0};
    std::atomic<double> from_{0};
    std::atomic<double> to_{0};
    std::atomic<std::int64_t> start_ns_{0};
    std::atomic<std::int64_t> span_ns_{1};
    std::atomic<bool> stopped_{false};
};

} // namespace detail

// A sound started by the engine. Every change is sent to the mixer without waiting; once the
// engine is gone they do nothing. Transitions are in seconds; 0 or less means at once.
class SoundHandle {
public:
    SoundHandle() = default;
    SoundHandle(std::shared_ptr<detail::Control> control, std::shared_ptr<detail::VoiceState> state, std::uint64_t id,
                std::shared_ptr<StreamSource> stream = nullptr, bool loop = false)
        : control_(std::move(control)), state_(std::move(state)), stream_(std::move(stream)), id_(id), loop_(loop) {}

    void stop(double transition) const;
    void pause(double transition) const;
    void resume(double transition) const;
    void seek(double seconds) const;
    void set_gain(double db, double transition) const;
    void set_rate(double rate, double transition) const;
    void set_pan(double pan, double transition) const;

    // Seconds of the sound mixed so far (moving on with real time between blocks).
    double position() const;
    // True once it ended or was stopped (after its transition).
    bool stopped() const;

private:
    std::shared_ptr<detail::Control> control_;
    std::shared_ptr<detail::VoiceState> state_;
    // A stream's decoder is asked for the new place at once, before the mixer sees the seek.
    std::shared_ptr<StreamSource> stream_;
    std::uint64_t id_ = 0;
    bool loop_ = false;
};

std::int64_t now_ns();

} // namespace lumo::audio
