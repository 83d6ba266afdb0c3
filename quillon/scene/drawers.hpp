#pragma once
// The playfield, HUD, cursor and results drawers that the frame entry calls in its fixed order,
// and what each is handed. Each drawer's own module fills its body.

#include "quillon/draw/draw_batch.hpp"
#include "quillon/game/game_model.hpp"
#include "quillon/results/panel.hpp"
#include "quillon/scene/time_window.hpp"

#include <cstdint>
#include <span>

namespace quillon::scene {

class Scene;
struct FrameInputs;
struct FrameCounts;

// Per-frame smoothing factors from the frame delta: 0.99^dt, 0.985^dt, min(dt / 100, 1) and
// 2^(-dt / 40).
struct Smoothing {
    double slow = 1;
    double medium = 1;
    double linear = 0;
    double half_life = 1;
};

struct FrameContext {
    Scene& scene;
    const GameModel& model;
    const FrameInputs& inputs;
    const Snapshot& snapshot;
    DrawBatch& batch;
    double t = 0;
    double dt = 0;
    Smoothing smoothing;
    std::span<const std::uint8_t> slider_states;  // per object
    bool objects_drawable = false;  // the model has as many objects as the scene has records
    // The objects whose circle or slider, and whose approach circle, can show at t, the pairs
    // (i, i + 1) whose follow points can, and the judgement marks that can.
    IndexRange objects_in_view;
    IndexRange approaches_in_view;
    IndexRange follow_pairs_in_view;
    IndexRange marks_in_view;
};

void update_cursor_input(FrameContext& frame, Point cursor, bool pressed);
void draw_spinners(FrameContext& frame);
void draw_follow_points(FrameContext& frame);
void draw_hit_particles(FrameContext& frame);
void draw_circles_and_sliders(FrameContext& frame);
void draw_judgements(FrameContext& frame);
void draw_approach_circles(FrameContext& frame);
void draw_hud(FrameContext& frame);
void draw_cursor(FrameContext& frame);

using ResultsOptions = results::ResultsOptions;
void draw_results(const ResultsOptions& options, const FrameInputs& inputs, const Scene& scene, DrawBatch& batch,
                  FrameCounts& counts);

} // namespace quillon::scene
