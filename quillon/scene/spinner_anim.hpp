#pragma once
// The record that smooths a spinner's raw spin values from frame to frame, and its update from
// the snapshot's spin state. Pure: the spinner drawer calls the update for every spinner it
// shows, before drawing it.

#include "quillon/game/game_model.hpp"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace quillon::scene {

struct Smoothing;

struct RpmSample {
    double time = 0;
    float turned = 0;  // total rotation, degrees
};

// bonus_state values.
inline constexpr std::uint8_t bonus_none = 2;
inline constexpr std::uint8_t bonus_all_reached = 1;
inline constexpr std::uint8_t bonus_some_reached = 0;

// How long the rpm readout looks back.
inline constexpr double rpm_window_ms = 595;

struct SpinnerAnim {
    bool completed = false;
    double completed_time = 0;
    bool spin_mark = false;  // a new whole spin after completion
    double spin_mark_time = 0;
    bool flag_seen = false;  // the snapshot's spinning flag was set once
    double flag_seen_time = 0;
    std::vector<RpmSample> rpm_history;
    double bonus_time = 0;
    std::uint8_t bonus_state = bonus_none;
    double shown_angle = 0;
    double completion_glow = 0;
    std::array<double, 2> sweep{0.31, 0.02};        // span, thickness
    std::array<double, 2> progress_arc{0.0, 0.0};   // opacity, span
    double rpm = 0;
    std::uint64_t bonus_shown = 0;
    std::int64_t full_spins = 0;
    float progress_shown = 0.1f;

    // Completed and the frame is not before the completion (a seek backwards un-completes it).
    bool completed_at(double t) const { return completed && t >= completed_time; }
};

// Spins done over spins required, 0..1. Required spins that are not a positive number count as
// none required (1); a rotation that is not a number counts as no progress.
double spinner_progress(const GameObject& spinner, const pellory::SnapshotSpinner& state);

// One frame of the record at time t. `bonus_marks` is the model's whole list; only the marks of
// this spinner count.
void update_spinner_anim(SpinnerAnim& anim, const GameObject& spinner, const pellory::SnapshotSpinner& state,
                         std::span<const SpinnerBonusMark> bonus_marks, const Smoothing& smoothing, double t);

} // namespace quillon::scene
