#pragma once
// The sound scheduler's arithmetic: pans, gains, how far a cursor has come and which span of a
// looping sound is wanted at a time. Pure, so the clock's tables test it without an engine.

#include "quillon/hitsound/loops.hpp"
#include "quillon/hitsound/schedule.hpp"
#include "src/wall/render_session.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace lumo::wall {

// Most a tick pulls the clock towards the music; beyond the snap distance it jumps there.
inline constexpr double clock_slew_ms = 80.0;
inline constexpr double clock_snap_ms = 250.0;
// A gap between ticks longer than this is a jump, not time to catch up on.
inline constexpr double clock_stall_ms = 500.0;
// A spinner's spin sound is kept this long past its span while it fades.
inline constexpr double spinner_tail_ms = 240.0;

// Playfield x (0..512) to the engine's pan: (x / 512 − 0.5) × 1.6 to two decimals, halves away
// from zero, within −1..1.
double pan_of_x(double x);
// A one-shot's gain: its volume in percent (at least 5) of the effect gain.
double one_shot_gain(std::int32_t volume_percent, double effect_gain);
// A storyboard sound's gain: clamp(volume / 100, 0, 1) of the effect gain.
double storyboard_gain(float volume_percent, double effect_gain);

// Whether a seek by `jump_ms` restarts the video: more than 500 ms back or 2000 ms forward;
// a smaller jump lets the running video catch up.
bool seek_resets_video(double jump_ms);

// How many hitsounds (storyboard sounds) are due at t: those at or before it.
std::size_t hitsounds_through(std::span<const quillon::hitsound::HitsoundEvent> events, double t);
std::size_t storyboard_sounds_through(std::span<const StoryboardSound> sounds, double t);

// The span of `loop` that should sound at t: the last one starting at or before t, while t is
// inside it (or within the spinner's tail after it); none otherwise.
std::optional<std::size_t> wanted_span(const quillon::hitsound::LoopingSound& loop, double t);

} // namespace lumo::wall
