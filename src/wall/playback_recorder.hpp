#pragma once
// What the sound scheduler tells and asks of whoever records it in place of listening: every
// sound it starts, every change to a looping sound, and the music's position (which the
// recorder gives in place of the engine's stream). The inspection tool and the clock's tests
// drive the real clock this way in simulated time.

#include <cstddef>
#include <optional>

namespace lumo::wall {

enum class SoundKind { OneShot, Storyboard, Loop };

struct SoundStart {
    SoundKind kind = SoundKind::OneShot;
    std::size_t index = 0;  // into the hitsounds, storyboard sounds or looping sounds
    double t_ms = 0;        // the schedule time it started at
    double gain_db = 0;
    double pan = 0;
    double rate = 1;
};

struct LoopChange {
    std::size_t loop = 0;
    std::size_t span = 0;
    double t_ms = 0;
    double gain_db = 0;
    double pan = 0;
    double rate = 1;
};

class PlaybackRecorder {
public:
    virtual ~PlaybackRecorder() = default;
    // The music's position in beatmap ms, standing for the engine's stream; none: no music moves.
    virtual std::optional<double> music_ms() const = 0;
    virtual void sound_started(const SoundStart& start) = 0;
    virtual void loop_changed(const LoopChange& change) = 0;
};

} // namespace lumo::wall
