#include "quillon/scene/scene.hpp"

#include "platform/sys/log.hpp"
#include "quillon/scene/background_layers.hpp"
#include "quillon/scene/debug_switch.hpp"
#include "quillon/scene/approach_circles.hpp"
#include "quillon/scene/drawers.hpp"
#include "quillon/scene/follow_points.hpp"
#include "quillon/scene/hit_circles.hpp"
#include "quillon/scene/judgement_looks.hpp"
#include "quillon/scene/sliders.hpp"
#include "quillon/scene/num.hpp"

#include <cmath>
#include <cstdlib>

namespace quillon::scene {

namespace {

constexpr double default_frame_ms = 16.666666666666668;

bool hidden_mod(const GameModel& model) { return model.mods.hidden; }

// Restores the batch's global alpha however the frame ends.
class AlphaGuard {
public:
    AlphaGuard(DrawBatch& batch, float alpha) : batch_(batch), saved_(batch.alpha) { batch.alpha = alpha; }
    ~AlphaGuard() { batch_.alpha = saved_; }
    float saved() const { return saved_; }

private:
    DrawBatch& batch_;
    float saved_;
};

} // namespace

double frame_delta(double last_frame_time, double t) {
    if (last_frame_time == -std::numeric_limits<double>::infinity() || t <= last_frame_time) return default_frame_ms;
    return nan_max(t - last_frame_time, 0.001);
}

Scene::Scene(const GameModel& model, std::uint32_t width, std::uint32_t height)
    : placement(place_playfield(width, height)),
      hidden(model.hidden),
      letterbox_in_breaks(model.letterbox_in_breaks),
      slider_anims(model.objects.size()),
      spinner_anims(model.objects.size()),
      slider_states_(model.objects.size()),
      mods_hidden_(hidden_mod(model)) {}

void Scene::set_cursor_size(float size) {
    if (std::isnan(size)) return;
    cursor_size = nan_clamp(size, min_cursor_size, max_cursor_size);
}

void Scene::set_hidden(bool on) { hidden = on || mods_hidden_; }

void Scene::set_bg_opacity(float opacity) {
    if (!background_loaded || std::isnan(opacity)) return;
    background_opacity = nan_clamp(opacity, 0.0f, 1.0f);
}

void Scene::arm_results(double at, std::uint32_t fade_out_frames, std::uint32_t fade_in_frames) {
    results_at = at;
    results_fade_out_frames = fade_out_frames;
    results_fade_in_frames = fade_in_frames;
    results_frame = 0;
}

void Scene::drop_skin_caches() {
    skin_cache.reset();
    hud.skin_cache.reset();
}

void Scene::place_windows(const GameModel& model, FrameContext& frame) {
    const auto& objects = model.objects;
    const auto& marks = model.judgement_marks;
    const std::size_t n = objects.size();
    if (!object_windows) {
        frame.objects_in_view = frame.approaches_in_view = {0, n};
        frame.follow_pairs_in_view = {0, n > 0 ? n - 1 : 0};
        frame.marks_in_view = {0, marks.size()};
        return;
    }
    if (windows_.built_for != objects.data() || windows_.objects.size() != n || windows_.marks_for != marks.data() ||
        windows_.marks.size() != marks.size()) {
        std::vector<ShowSpan> shown(n), rings(n), pairs(n > 0 ? n - 1 : 0), marked(marks.size());
        for (std::size_t i = 0; i < n; ++i) {
            const GameObject& o = objects[i];
            shown[i] = o.kind == ObjectKind::Slider ? slider_span(o) : circle_span(o);
            rings[i] = approach_span(o);
            if (i + 1 < n) pairs[i] = follow_points_span(o, objects[i + 1]);
        }
        for (std::size_t i = 0; i < marks.size(); ++i) marked[i] = judgement_mark_span(marks[i].time);
        windows_ = {objects.data(), marks.data(), TimeWindow(shown), TimeWindow(rings), TimeWindow(pairs),
                    TimeWindow(marked)};
    }
    frame.objects_in_view = windows_.objects.at(frame.t);
    frame.approaches_in_view = windows_.approaches.at(frame.t);
    frame.follow_pairs_in_view = windows_.follow_pairs.at(frame.t);
    frame.marks_in_view = windows_.marks.at(frame.t);
}

void Scene::draw(const GameModel& model, const FrameInputs& inputs, const Snapshot& snapshot, DrawBatch& batch) {
    counts = {};
    const double t = snapshot.time;
    if (!std::isfinite(t)) {
        // A broken clock: show what a hidden gameplay shows, and keep every frame-to-frame
        // record as it was so that the next good frame carries on.
        gameplay_alpha = 1.0f;
        results_alpha = 0.0f;
        AlphaGuard alpha(batch, gameplay_alpha);
        draw_background_layers(*this, model, inputs.atlas, batch, t, counts);
        draw_storyboard_foreground(*this, inputs.atlas, batch, counts);
        return;
    }

    // 1. Results phase: the gameplay fades out over its frames, then the panel fades in.
    const bool ended = results_at && t >= *results_at;
    gameplay_alpha = 1.0f;
    results_alpha = 0.0f;
    if (ended) {
        const std::uint32_t n = results_frame;
        if (results_frame < std::numeric_limits<std::uint32_t>::max()) ++results_frame;
        if (n < results_fade_out_frames) {
            gameplay_alpha = 1.0f - static_cast<float>(n) / static_cast<float>(results_fade_out_frames);
        } else {
            // The play is drawn in full again under the panel as it fades in: a storyboard
            // that runs on past the last object stays behind the results instead of black.
            results_alpha = results_fade_in_frames == 0
                                ? 1.0f
                                : nan_min(static_cast<float>(n - results_fade_out_frames) /
                                              static_cast<float>(results_fade_in_frames),
                                          1.0f);
        }
    } else {
        results_frame = 0;
    }
    std::optional<AlphaGuard> alpha(std::in_place, batch, gameplay_alpha);

    // 2. Frame delta: a first frame or a step backwards counts as one frame at 60 fps.
    const double dt = frame_delta(last_frame_time, t);

    // 3. The skin cache, once per skin, when a folder stands behind the skin.
    if (!skin_cache && inputs.skin.legacy() != nullptr) skin_cache = build_skin_draw_cache(inputs.skin);

    const bool objects_drawable = model.objects.size() == slider_anims.size();
    if (!objects_drawable && !mismatch_logged_) {
        mismatch_logged_ = true;
        lumo::log::error("quillon::scene", "the model has {} objects but the scene was built for {}: no objects drawn",
                         model.objects.size(), slider_anims.size());
    }
    FrameContext frame{*this, model, inputs, snapshot, batch, t, dt, {}, {}, objects_drawable};
    place_windows(model, frame);

    // 4. Cursor input; the cursor drawer reads last_pressed as the previous frame's.
    const Point cursor = placement.to_target({snapshot.cursor.x, snapshot.cursor.y});
    const bool pressed = snapshot.key1 || snapshot.key2;
    update_cursor_input(frame, cursor, pressed);
    last_pressed = pressed;

    // 5. Which sliders are in view and tracked.
    std::fill(slider_states_.begin(), slider_states_.end(), std::uint8_t{0});
    for (const auto& s : snapshot.sliders) {
        if (s.object < slider_states_.size()) slider_states_[s.object] = s.tracking ? 1 : 0;
    }
    frame.slider_states = slider_states_;

    // 6. Background, storyboard, letterbox bars.
    draw_background_layers(*this, model, inputs.atlas, batch, t, counts);

    // 7. Hidden gameplay: only the storyboard's overlay above them; the clock of the frame
    // deltas stays where it was.
    if (gameplay_hidden) {
        draw_storyboard_foreground(*this, inputs.atlas, batch, counts);
        return;
    }

    // 8. Smoothing factors for the slider and spinner animations.
    frame.smoothing = {std::pow(0.99, dt), std::pow(0.985, dt), nan_min(dt / 100.0, 1.0), std::exp2(-dt / 40.0)};

    // 9-14. The playfield, bottom to top.
    draw_spinners(frame);
    if (follow_points) draw_follow_points(frame);
    draw_hit_particles(frame);
    draw_circles_and_sliders(frame);
    draw_judgements(frame);
    if (!debug_switch("NO_APPROACH")) draw_approach_circles(frame);

    // 15. The storyboard's overlay, then the HUD while the results are not showing.
    draw_storyboard_foreground(*this, inputs.atlas, batch, counts);
    if (!ended) draw_hud(frame);

    // 16. The cursor on top.
    if (cursor_enabled) draw_cursor(frame);

    // 17. The results panel at its own alpha.
    alpha.reset();
    if (results_alpha > 0.0f) {
        const ResultsOptions options{model, hud.switches.classic_score, background_loaded, avatar_loaded};
        AlphaGuard results(batch, results_alpha);
        draw_results(options, inputs, *this, batch, counts);
    }
    last_frame_time = t;
}

} // namespace quillon::scene
