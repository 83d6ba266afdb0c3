#pragma once
// One playing sound inside the mixer: its source (a shared buffer or a stream), the read
// position with linear interpolation for any rate, and its gain, rate, pan and fade transitions.
// Created by the program, then owned by the mixer thread until it ends; it is handed back to the
// program to be destroyed, so the mixer never frees memory or joins a thread.

#include "platform/audio/sound.hpp"
#include "platform/audio/stream_source.hpp"
#include "platform/audio/tween.hpp"

#include <cstdint>
#include <memory>

namespace lumo::audio {

class Voice {
public:
    Voice(std::uint64_t id, SoundData data, const PlaySettings& settings, std::shared_ptr<detail::VoiceState> state);
    Voice(std::uint64_t id, std::shared_ptr<StreamSource> stream, std::uint64_t generation, const PlaySettings& settings,
          std::shared_ptr<detail::VoiceState> state);

    std::uint64_t id() const { return id_; }
    bool done() const { return phase_ == Phase::Done; }
    // Whether it still needs the mixer (paused and ended sounds do not).
    bool audible() const { return phase_ == Phase::Playing || phase_ == Phase::Fading; }

    void stop(double seconds);
    void pause(double seconds);
    void resume(double seconds);
    // A stream's chunks from there on were already asked for as `generation`.
    void seek(double seconds, std::uint64_t generation);
    void set_gain(double db, double seconds);
    void set_rate(double rate, double seconds);
    void set_pan(double pan, double seconds);

    // Adds `frames` frames of this sound into `out` (interleaved stereo) and publishes its
    // position for a block that starts at `block_start_ns`.
    void mix(float* out, std::size_t frames, std::int64_t block_start_ns);

    // The position now, in frames of the source.
    double position_frames() const;

private:
    enum class Phase { Playing, Fading, Paused, Done };
    enum class After { Nothing, Pause, Stop };
    enum class Pull { Frame, End, Starved };

    Pull pull(float& left, float& right, std::int64_t& index);
    bool fill();
    bool step_to_position();

    std::uint64_t id_;
    SoundData data_;
    std::shared_ptr<StreamSource> stream_;
    std::shared_ptr<detail::VoiceState> state_;

    // Source reading. Memory: the next index; stream: the generation wanted and the offset in
    // the front chunk.
    std::int64_t next_index_ = 0;
    std::uint64_t generation_ = 0;
    std::uint32_t chunk_offset_ = 0;
    bool loop_ = false;

    // Interpolation between frame a (at index a_index_) and the one after it.
    float a_[2] = {0, 0};
    float b_[2] = {0, 0};
    std::int64_t a_index_ = 0;
    std::int64_t b_index_ = 0;
    int have_ = 0;             // frames of a and b filled
    bool b_past_end_ = false;  // b is the silence after the last frame
    bool ended_ = false;       // the source gave its last frame
    double frac_ = 0;
    double seek_target_ = 0;  // the position reported until a seek's first frame arrives

    Phase phase_ = Phase::Playing;
    After after_fade_ = After::Nothing;
    Tween gain_;
    Tween rate_;
    Tween pan_;
    Tween fade_;
};

} // namespace lumo::audio
