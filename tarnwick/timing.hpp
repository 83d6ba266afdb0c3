#pragma once
// Timing lines as the beatmap keeps them: the beat length of each uninherited line and the
// slider-velocity multiplier in force from each line on.

#include <cstdint>

namespace tarnwick {

// Files before format version 5 were timed 24 ms early: every time read from them (timing
// lines, hit objects) is shifted by the value for the file's version.
inline double version_time_offset(std::int32_t format_version) {
    return format_version < 5 ? 24.0 : 0.0;
}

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
