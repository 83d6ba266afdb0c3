#pragma once
// Sliders inside the object pass: the body through the renderer's distance-field pass (growing
// along the path while the slider appears, shrinking behind the ball on its last span), the
// ticks, the reverse arrows, the head circle, the ball and the follow circle, whose size and
// opacity follow the automatic player's tracking through the slider's animation record.

#include "quillon/game/game_object.hpp"
#include "quillon/scene/object_anims.hpp"
#include "quillon/scene/time_window.hpp"

#include <cstdint>

namespace quillon::scene {

struct FrameContext;

// The slider's opacity at t: its fade in and the fade after its judgement; 0 when not drawn.
double slider_alpha(const GameObject& slider, double t);
// The times outside of which a slider's opacity is 0; a span that never shows for any other
// kind of object.
ShowSpan slider_span(const GameObject& slider);

// Progress 0..1 through all spans. A duration that is not positive or not finite puts the
// slider at its end from its start on.
double slider_progress(const GameObject& slider, double t);
// The span count, at least 1.
std::uint64_t span_count(const GameObject& slider);

// The part of the path the body covers at t, as progress fractions.
struct PathRange {
    double from = 0;
    double to = 1;
};
PathRange body_range(const GameObject& slider, double t, bool snaking_in, bool snaking_out);

// The body's opacity factor beyond the slider's: the Hidden fade and the quick fade after a
// slider hit whose head was hit too.
double body_alpha_factor(const GameObject& slider, double t, bool hidden);

// The head circle's fade beyond the slider's own: after its hit or miss, and under Hidden.
double head_fade(const GameObject& slider, double t, bool hidden, bool hit_animations);

// A tick's opacity and size factor at t.
struct TickLook {
    double alpha = 0;
    double scale = 0.5;
};
TickLook tick_look(const GameObject& slider, const GameObjectPart& tick, double t, bool hidden);

// When a reverse arrow is shown and how opaque it is; `first` for the slider's first repeat.
double arrow_alpha(const GameObject& slider, const GameObjectPart& repeat, bool first, double t);
// The time a repeat arrow becomes visible.
double arrow_visible_from(const GameObject& slider, const GameObjectPart& repeat, bool first);

// Brings the follow circle's record to t: tick pulses, release, press and the slider's end,
// then every tween's value. `last_frame_time` is the previous frame's time.
void update_slider_anim(SliderAnim& anim, const GameObject& slider, double t, double last_frame_time,
                        bool tracking, bool skin_folder);

// Milliseconds per frame of a skin's slider ball: faster on faster sliders.
double ball_frame_duration(const GameObject& slider);

// Draws one slider (kind slider) of the object pass.
void draw_slider(FrameContext& frame, const GameObject& slider);

} // namespace quillon::scene
