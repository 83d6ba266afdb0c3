#pragma once
// The audio output as the renderer holds it: the engine on one output device, the music playing
// on it and the three volumes. Every change to the music is sent to the engine without waiting.

#include "platform/audio/engine.hpp"
#include "platform/audio/output_devices.hpp"

#include <filesystem>
#include <memory>
#include <optional>

namespace lumo::wall {

// Every gain or rate change of the music takes this long.
inline constexpr double music_transition_s = 0.010;

// A linear volume as the engine's gain: 20 × log10(v), and -60 dB at 0.001 or less.
double gain_db(double volume);

class AudioPipeline {
public:
    explicit AudioPipeline(std::unique_ptr<audio::Engine> engine) : engine_(std::move(engine)) {}

    audio::Engine& engine() { return *engine_; }
    bool has_music() const { return music_.has_value(); }
    const std::optional<audio::SoundHandle>& music() const { return music_; }

    // Beatmap milliseconds per millisecond of the music file: the speed for a tempo-changed copy.
    double music_time_scale = 1.0;
    float music_volume = 0.6f;
    float hits_volume = 0.6f;
    float master_volume = 0.6f;

    // Each does nothing without music.
    void stop_music();
    void pause_music(double fade_ms);
    void resume_music(double fade_ms);
    void seek_music(double position_ms);
    void set_music_rate(float rate);
    // Store clamp(v, 0, 1), with or without music, and apply the music's gain.
    void set_music_volume(float v);
    void set_master_volume(float v);

    // Where the music is, in beatmap milliseconds; none without music or once it stopped.
    std::optional<double> music_position_ms() const;
    // The music's gain: music volume × master volume.
    double music_gain_db() const;

    // Replaces the music (see play_bgm).
    friend bool play_bgm(AudioPipeline& pipeline, const std::filesystem::path& path, double start_ms, float rate,
                         double time_scale, double fade_ms);

private:
    std::unique_ptr<audio::Engine> engine_;
    std::optional<audio::SoundHandle> music_;
};

// An engine on the device, with no music, time scale 1 and the volumes at 0.6; none (logged)
// when the device cannot be opened.
std::optional<AudioPipeline> open_output(const audio::OutputDevice& device);

// Stops the current music (in 120 ms when the new one fades in, else 10 ms) and streams `path`
// from start_ms / 1000 / time_scale seconds (from the very start when start_ms is 250 or less),
// fading in over fade_ms when that is positive. True when the new music plays.
bool play_bgm(AudioPipeline& pipeline, const std::filesystem::path& path, double start_ms, float rate, double time_scale,
              double fade_ms);

// Destroys a replaced pipeline (or a stale build's) on a thread of its own: closing a device
// stream may wait on the sound server, which the event loop never does.
void drop_on_thread(std::unique_ptr<AudioPipeline> pipeline);

} // namespace lumo::wall
