#pragma once
// Timing lines as the beatmap keeps them: the beat length of each uninherited line and the
// slider-velocity multiplier in force from each line on.

namespace tarnwick {

struct TimingPoint {
    double time = 0.0;         // ms
    double beat_length = 0.0;  // ms per beat; NaN when the text did not read
};

struct DifficultyPoint {
    double time = 0.0;  // ms
    double slider_velocity = 1.0;
    bool generate_ticks = true;
};

} // namespace tarnwick
