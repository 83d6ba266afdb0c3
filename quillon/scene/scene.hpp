#pragma once
// The drawing state of the automatic play of one loaded beatmap: where the playfield lies, the
// user's drawing settings, the little state that lives from frame to frame, and the frame entry
// that turns the model and the snapshot of the current time into one draw batch.

#include "quillon/draw/draw_batch.hpp"
#include "quillon/game/game_model.hpp"
#include "quillon/lib/point.hpp"
#include "quillon/lib/texture_atlas.hpp"
#include "quillon/scene/frame_counts.hpp"
#include "quillon/scene/hud_state.hpp"
#include "quillon/scene/object_anims.hpp"
#include "quillon/scene/placement.hpp"
#include "quillon/scene/skin_draw_cache.hpp"
#include "quillon/scene/time_window.hpp"
#include "quillon/skin/skin.hpp"

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace quillon::scene {

struct FrameContext;

// What the renderer hands each frame. The atlas carries the five glyph tables.
struct FrameInputs {
    const TextureAtlas& atlas;
    const skin::Skin& skin;
};

struct TrailPoint {
    Point position;
    double time = 0;
};

struct Ripple {
    Point position;
    double time = 0;
    float cursor_size = 1;
};

// A tween of the cursor's scale; easing 255 is no tween.
struct CursorScaleTween {
    double start_time = 0;
    double end_time = 0;
    double start_value = 1;
    double end_value = 1;
    std::uint8_t easing = 255;
};

// The time since the previous frame: one frame at 60 fps for the first frame and for a step
// backwards or in place, else at least 0.001 ms.
double frame_delta(double last_frame_time, double t);

inline constexpr float min_cursor_size = 0.1f;
inline constexpr float max_cursor_size = 2.0f;

class Scene {
public:
    // Every setting at its default, `hidden` and `letterbox_in_breaks` from the model, one
    // animation record per object, the skin cache not built and the results phase off.
    Scene(const GameModel& model, std::uint32_t width, std::uint32_t height);

    // Draws the frame of the snapshot's time into the batch, which the caller has cleared.
    // Never fails: bad input draws less, never past the model's or the scene's records.
    void draw(const GameModel& model, const FrameInputs& inputs, const Snapshot& snapshot, DrawBatch& batch);

    // The setters whose value is bounded or depends on the play.
    void set_cursor_size(float size);      // clamped to 0.1..2; NaN keeps the size
    void set_hidden(bool on);              // off still hides under the Hidden mod
    void set_bg_opacity(float opacity);    // clamped to 0..1, only with a background; NaN keeps it
    // The results phase starts at the first frame at or after `at` (ms): the gameplay fades out
    // over the first count of frames, then the panel fades in over the second.
    void arm_results(double at, std::uint32_t fade_out_frames, std::uint32_t fade_in_frames);
    // After a skin change: both skin caches are rebuilt by the next frame that needs them.
    void drop_skin_caches();

    Placement placement;

    // Settings, written by the renderer from its commands.
    bool hud_enabled = true;
    bool pp_enabled = true;
    bool hit_animations = true;
    bool break_lighten = true;
    bool cursor_enabled = true;
    float cursor_size = 1.0f;
    bool snaking_in = true;
    bool snaking_out = true;
    bool cursor_trail = true;
    bool cursor_ripples = false;
    bool gameplay_hidden = false;
    bool hidden = false;
    bool follow_points = true;
    bool letterbox_in_breaks = false;
    // Off, the drawers walk every object of the map instead of the windows of those that can
    // show: the reference the windows are checked against.
    bool object_windows = true;
    // What the loaded drawing state holds, filled by the renderer.
    bool builtin_skin = true;
    bool background_loaded = false;
    bool storyboard_owns_background = false;
    bool storyboard_overlay = false;
    std::optional<float> background_opacity;  // present exactly when background_loaded
    std::optional<float> storyboard_present;  // present when a storyboard layer exists

    // Frame-to-frame state.
    double cursor_scale = 1.0;
    CursorScaleTween cursor_scale_tween;
    bool last_pressed = false;
    double last_frame_time = -std::numeric_limits<double>::infinity();
    std::vector<TrailPoint> trail;
    std::vector<Ripple> ripples;
    std::vector<SliderAnim> slider_anims;
    std::vector<SpinnerAnim> spinner_anims;
    std::optional<SkinDrawCache> skin_cache;  // not built: nullopt
    HudState hud;

    // Results phase: off until `arm_results`.
    std::optional<double> results_at;
    std::uint32_t results_fade_out_frames = 0;
    std::uint32_t results_fade_in_frames = 0;
    std::uint32_t results_frame = 0;
    bool avatar_loaded = false;

    // Of the last frame drawn: what each drawer drew, and the two phase alphas.
    FrameCounts counts;
    float gameplay_alpha = 1.0f;
    float results_alpha = 0.0f;

private:
    // The windows over the model's objects and judgement marks, built at the first frame of a
    // model.
    struct ObjectWindows {
        const GameObject* built_for = nullptr;
        const JudgementMark* marks_for = nullptr;
        TimeWindow objects;
        TimeWindow approaches;
        TimeWindow follow_pairs;
        TimeWindow marks;
    };
    void place_windows(const GameModel& model, FrameContext& frame);

    std::vector<std::uint8_t> slider_states_;  // per object, refilled each frame
    ObjectWindows windows_;
    bool mods_hidden_ = false;
    bool mismatch_logged_ = false;
};

} // namespace quillon::scene
