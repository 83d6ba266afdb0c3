#pragma once
// Everything the gameplay frame asks of a skin folder, gathered once per skin so that a frame
// only reads fields. Whether a cache exists also chooses the drawing style: with one, the
// folder's images; without (the built-in skin alone), every element is drawn from shapes. A
// built cache may still lack single elements; each drawer falls back for those on its own.

#include "quillon/lib/colour.hpp"
#include "quillon/scene/judgement_animations.hpp"
#include "quillon/skin/animation.hpp"
#include "quillon/skin/skin.hpp"

#include <array>
#include <optional>

namespace quillon::scene {

using OptionalTexture = std::optional<skin::SkinTexture>;

// The ten digits of a skin number font and how far its glyphs overlap.
struct DigitFont {
    std::array<OptionalTexture, 10> digits;
    float overlap = 0;
};

struct SkinDrawCache {
    double version = 2.7;
    OptionalTexture hitcircle;
    OptionalTexture hitcircle_overlay;
    OptionalTexture sliderstartcircle;
    OptionalTexture sliderstartcircle_overlay;
    std::optional<skin::AnimatedTexture> slider_ball;
    std::optional<skin::AnimatedTexture> follow_circle;
    std::optional<skin::AnimatedTexture> follow_point;
    JudgementAnimations judgement_images;  // hit0, hit50, hit100, hit300
    OptionalTexture cursor;
    OptionalTexture cursor_middle;
    OptionalTexture approach_circle;
    OptionalTexture reverse_arrow;
    OptionalTexture slider_ball_nd;
    OptionalTexture slider_ball_spec;
    OptionalTexture slider_tick;
    OptionalTexture trail_image;
    OptionalTexture ripple_image;
    OptionalTexture spinner_glow;
    OptionalTexture spinner_background;
    OptionalTexture spinner_circle;
    OptionalTexture spinner_metre;
    OptionalTexture spinner_approachcircle;
    OptionalTexture spinner_top;
    OptionalTexture spinner_bottom;
    OptionalTexture spinner_middle;
    OptionalTexture spinner_middle2;
    OptionalTexture spinner_rpm;
    OptionalTexture spinner_spin;
    OptionalTexture spinner_clear;
    std::optional<DigitFont> hitcircle_font;
    std::optional<DigitFont> score_font;
    bool allow_slider_ball_tint = false;
    Colour slider_ball_colour{1, 1, 1, 1};
    Colour slider_border_colour{1, 1, 1, 1};
    std::optional<Colour> slider_track_override;
    Colour spinner_background_colour{100.0f / 255, 100.0f / 255, 100.0f / 255, 1};
    bool cursor_expand = true;
    bool cursor_centre = true;
    bool cursor_rotate = true;
    bool hit_circle_overlay_above_number = true;
    bool spinner_blink = true;
    // "cursor" without "cursormiddle": the long cursor trail.
    bool cursor_without_middle = false;
    // "spinner-top" without "spinner-background": the newer spinner.
    bool new_style_spinner = false;
};

// The cache of the skin's folder part; nothing for the built-in skin alone.
std::optional<SkinDrawCache> build_skin_draw_cache(const skin::Skin& skin);

} // namespace quillon::scene
