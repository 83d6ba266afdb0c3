#pragma once
// Linear volumes to the engine's decibel gains and back.

namespace lumo::audio {

// The floor every volume at or below 0.001 is played at: quiet, but not a special-cased silence.
inline constexpr double min_gain_db = -60.0;

// 20 × log10(v) above 0.001, else -60 dB.
double volume_to_db(double volume);

// The amplitude factor of a gain in decibels.
double db_to_amplitude(double db);

} // namespace lumo::audio
