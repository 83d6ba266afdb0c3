/*
 * Works out how opaque a hit circle is at the frame's time and draws it, either from a skin's
 * images or from discs and rings. draw_circles_and_sliders walks the frame's window backwards,
 * passes sliders to draw_slider, and for a circle turns circle_alpha and the judgement into a
 * CircleLook for draw_hit_circle, which picks the style. The look depends on the time, the
 * judgement and the settings, not on earlier frames, so seeking to any time gives the same
 * picture. circle_span bounds the times at which circle_alpha can be above 0, and the two must
 * change together.
 */
#include "quillon/scene/hit_circles.hpp"

#include "quillon/draw/scene_vertex.hpp"
#include "quillon/lib/easing.hpp"
#include "quillon/scene/ease_out.hpp"
#include "quillon/scene/fade.hpp"
#include "quillon/scene/num.hpp"
#include "quillon/scene/drawers.hpp"
#include "quillon/scene/scene.hpp"
#include "quillon/scene/skin_number.hpp"
#include "quillon/scene/sliders.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

namespace quillon::scene {

namespace {

// Radii and sizes of the built-in circle, osu! pixels at object scale 1.
constexpr float builtin_main_radius = 55.172413f;
constexpr float builtin_ring_radius = 64.0f;
constexpr float builtin_ring_thickness = 4.413793f;

// The combo number's decimal text in a buffer of the caller's: no allocation per circle.
std::string_view decimal(std::int32_t n, std::array<char, 12>& buffer) {
    // Twelve characters hold the longest 32-bit value, -2147483648, with its 11 characters. The
    // returned view points into the caller's buffer, so that buffer must stay alive until the text
    // is drawn.
    const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), n);
    return ec == std::errc{} ? std::string_view(buffer.data(), static_cast<std::size_t>(end - buffer.data()))
                             : std::string_view{};
}

Colour with_alpha(Colour c, float a) { return {c.r, c.g, c.b, a}; }

// The built-in elastic pulse of a hit.
double elastic(double x) { return ease(Easing::ElasticHalfOut, x); }

// Stacks the tinted base image, then the overlay and the number in the order the skin asks for. A
// hit with animations enlarges all three by the same factor, while the fade of the whole circle
// arrives ready in look.alpha.
void draw_skin_circle(const SkinDrawCache& cache, const skin::SkinTexture& base, const OptionalTexture& overlay,
                      const TextureAtlas& atlas, DrawBatch& batch, Point centre, float object_scale,
                      float osu_scale, const CircleLook& look) {
    const float g = osu_scale * object_scale;
    const bool animated_hit = look.hit && look.hit_animations;
    float u = 1.0f;
    if (animated_hit) {
        const double x = fade_progress(look.t, look.judged_time, 240);
        // Growth is quick at first and then eases out: 120 ms after the hit x is 0.5 and the
        // factor 1.3, and from 240 ms on it is 1.4.
        u = static_cast<float>(1.0 + 0.4 * (2.0 - x) * x);
    }
    auto size_of = [&](const skin::SkinTexture& tex) {
        // A scale of 0 or below counts as 1, which keeps the division defined. An image 256 wide
        // with scale 2 measures 128 before g and u apply.
        const float scale = tex.scale > 0 ? tex.scale : 1.0f;
        return Point{static_cast<float>(tex.width) / scale * g * u, static_cast<float>(tex.height) / scale * g * u};
    };
    // The floor of 0.05 on each channel keeps a black combo colour from wiping out all shading of
    // the image.
    const Colour tint{nan_max(look.colour.r, 0.05f), nan_max(look.colour.g, 0.05f), nan_max(look.colour.b, 0.05f),
                      look.alpha};
    const Point base_size = size_of(base);
    batch.sprite(atlas, AtlasKey::skin(base.key), centre, base_size, 0, tint, false, mode_value(ShapeMode::Texture),
                 0, 0, 1, 1);

    const Colour white{1, 1, 1, look.alpha};
    auto draw_overlay = [&] {
        if (overlay) {
            batch.sprite(atlas, AtlasKey::skin(overlay->key), centre, size_of(*overlay), 0, white, false,
                         mode_value(ShapeMode::Texture), 0, 0, 1, 1);
        } else {
            // Without an overlay image a white ring takes its place, measured from the drawn base:
            // a base 128 wide gives radius 59 and thickness 9, so the ring grows along with a hit.
            batch.ring(centre, 0.921875f * base_size.x / 2, 0.0703125f * base_size.x, white, white, false);
        }
    };
    auto draw_number = [&] {
        if (!cache.hitcircle_font || look.combo_number <= 0) return;
        double f = 1.0;
        // The number has a fade of its own on top of the circle's: 60 ms for skin versions above
        // 1.0, 240 ms for the others.
        if (animated_hit) f = 1.0 - fade_progress(look.t, look.judged_time, cache.version > 1.0 ? 60.0 : 240.0);
        if (f <= min_visible_alpha) return;
        std::array<char, 12> buffer{};
        draw_skin_number(batch, atlas, *cache.hitcircle_font, decimal(look.combo_number, buffer), centre, g * u,
                         {1, 1, 1, static_cast<float>(look.alpha * f)});
    };
    if (cache.hit_circle_overlay_above_number) {
        draw_number();
        draw_overlay();
    } else {
        draw_overlay();
        draw_number();
    }
}

// Paints from back to front: black backing, coloured main disc, two darker inner discs, number,
// glow and outer ring. The values set first describe a circle at rest, and an animated hit
// replaces them with curves of the time since the judgement.
void draw_builtin_circle(const TextureAtlas& atlas, DrawBatch& batch, Point centre, float object_scale,
                         float osu_scale, const CircleLook& look) {
    const float n = osu_scale * object_scale;
    const double alpha = look.alpha;
    const bool animated_hit = look.hit && look.hit_animations;
    double flash = 0, number_alpha = alpha, main_radius = builtin_main_radius, ring_radius = builtin_ring_radius;
    double glow = 0, main_alpha = alpha, dark_alpha = alpha;
    const double o = look.t - look.judged_time;
    if (animated_hit) {
        // The flash and the main disc's pulse start 12.5 ms after the hit; the clamps hold them at
        // 0 until then. The flash is full at 92.5 ms, which is also when the main disc begins its
        // 150 ms fade.
        const double l = o - 12.5;
        flash = nan_clamp(l / 80.0, 0.0, 1.0);
        const double d = nan_clamp(l / 400.0, 0.0, 1.0);
        const double c = nan_clamp(o / 400.0, 0.0, 1.0);
        number_alpha = alpha * (1.0 - nan_clamp(o / 75.0, 0.0, 1.0));
        // The elastic curve takes up to a fifth off the size where it reads 1: the main radius
        // goes from 55.17 to 44.14.
        main_radius = (1.0 - elastic(d) * 0.2) * 110.344826 / 2.0;
        ring_radius = ((1.0 - elastic(c) * 0.2) * 128.0 + 4.413793) / 2.0;
        main_alpha = alpha * (1.0 - nan_clamp((l - 80.0) / 150.0, 0.0, 1.0));
        dark_alpha = alpha * (1.0 - quint_out(o / 150.0));
        // A rise over the first 150 ms times a fall over the next 150 ms: the glow peaks at 150 ms
        // and is gone at 300 ms.
        glow = (1.0 - quint_out((o - 150.0) / 150.0)) * quint_out(o / 150.0);
    }
    const Colour combo = look.colour;
    const Colour white{1, 1, 1, 1};
    const auto fa = [](double a) { return static_cast<float>(a); };

    if (look.plain_circle && dark_alpha > min_visible_alpha) {
        const Colour black{0, 0, 0, fa(dark_alpha)};
        batch.disc(centre, 63.5f * n, black, black, false);
    }
    if (main_alpha > min_visible_alpha) {
        const float f = fa(flash);
        Colour top = lerp_colour_linear(combo, white, f);
        Colour bottom = lerp_colour_linear(rgb_times(combo, 0.9090909f, combo.a), white, f);
        // Alpha is multiplied in after the blend, because blending towards opaque white also moves
        // the alpha.
        top.a *= fa(main_alpha);
        bottom.a *= fa(main_alpha);
        batch.disc(centre, fa(main_radius) * n, top, bottom, false);
    }
    if (dark_alpha > min_visible_alpha) {
        // These discs lie over the main disc and hide its middle. On a hit they fade within 150 ms
        // and so uncover the flashing disc beneath.
        batch.disc(centre, 44.13793f * n, rgb_times(combo, 2.0f / 3.0f, combo.a * fa(dark_alpha)),
                   rgb_times(combo, 0.625f, combo.a * fa(dark_alpha)), false);
        const Colour black{0, 0, 0, fa(dark_alpha)};
        batch.disc(centre, 33.103447f * n, black, black, false);
    }
    if (look.combo_number > 0 && number_alpha > min_visible_alpha) {
        std::array<char, 12> buffer{};
        batch.text(atlas, atlas.font(FontFace::Exo2Bold), decimal(look.combo_number, buffer),
                   {centre.x, centre.y - 2.0f * n}, 52.0f * n, {1, 1, 1, fa(number_alpha)}, 0, false);
    }
    if (glow > min_visible_alpha) {
        batch.edge_glow(centre, 32.0f * n, 38.4f * n, with_alpha(combo, fa(glow * alpha) * combo.a));
    }
    if (animated_hit) {
        const float w = fa(nan_clamp(o / 800.0, 0.0, 1.0));
        // The ring starts as a gradient from half-transparent combo colour at the top to nothing
        // at the bottom and turns white over 800 ms. Its fading out comes from look.alpha alone.
        Colour top = lerp_colour_linear(with_alpha(combo, 0.5f), white, w);
        Colour bottom = lerp_colour_linear(with_alpha(combo, 0.0f), white, w);
        top.a *= fa(alpha);
        bottom.a *= fa(alpha);
        batch.ring(centre, fa(ring_radius) * n, builtin_ring_thickness * n, top, bottom, false);
    } else {
        const Colour ring{1, 1, 1, fa(alpha)};
        batch.ring(centre, fa(ring_radius) * n, builtin_ring_thickness * n, ring, ring, false);
    }
}

} // namespace

// For a preempt of 1000 ms and an appearance at 0, the factor is 1 up to 400 ms, 0.5 at 550 ms and
// 0 from 700 ms.
double hidden_circle_factor(double appear, double preempt, double t) {
    return 1.0 - fade_progress(t, appear + 0.4 * preempt, 0.3 * preempt);
}

// Multiplies the fade in, the fade after the judgement and the Hidden fade. Without Hidden, a
// circle not yet judged stays at full opacity however late it gets.
double circle_alpha(const GameObject& object, double t, const CircleFades& fades) {
    const double appear = object.start_time - object.preempt;
    // Written as a negation so that a time that is not a number gives 0 too.
    if (!(t >= appear)) return 0;
    const Judgement& j = object.judgement;
    if (j.result != pellory::not_judged && t > j.time + 800.0) return 0;
    // Under Hidden the fade in ends at 40 % of the preempt, exactly where the Hidden fade out
    // begins.
    const double fade = fades.hidden ? 0.4 * object.preempt : object.fade_in;
    const double a_in = fade_progress(t, appear, fade);
    double a_out = 1.0;
    if (hit_by(j, t)) {
        if (!fades.hit_animations) {
            a_out = 1.0 - ease(Easing::EaseOut, fade_progress(t, j.time, 60));
        } else if (fades.skin_folder) {
            // The 240 ms equal the time draw_skin_circle takes to grow the images, so growth and
            // fade end together.
            a_out = 1.0 - ease(Easing::Linear, fade_progress(t, j.time, 240));
        } else {
            a_out = 1.0 - ease(Easing::QuadOut, fade_progress(t, j.time, 640));
        }
    } else if (judged_by(j, t)) {
        // A judgement that is no hit fades over 100 ms, whatever the skin or the animation
        // setting.
        a_out = 1.0 - fade_progress(t, j.time, 100);
    }
    double alpha = a_in * a_out;
    if (fades.hidden) alpha *= hidden_circle_factor(appear, object.preempt, t);
    return alpha;
}

ShowSpan circle_span(const GameObject& object) {
    if (object.kind != ObjectKind::Circle) return never_shown;
    const Judgement& j = object.judgement;
    // The 800 ms are the same cut-off as in circle_alpha and cover its longest fade of 640 ms. A
    // circle without a judgement has no end.
    const double gone = j.result != pellory::not_judged ? j.time + 800.0 : std::numeric_limits<double>::infinity();
    return {object.start_time - object.preempt, gone};
}

bool draw_hit_circle(const SkinDrawCache* cache, const TextureAtlas& atlas, DrawBatch& batch,
                     const Placement& placement, const GameObject& object, const CircleLook& look) {
    // The false result keeps the caller from counting a circle that was not drawn.
    if (!std::isfinite(object.position.x) || !std::isfinite(object.position.y)) return false;
    const Point centre = placement.to_target(object.position);
    if (cache) {
        const bool start_circle = !look.plain_circle && cache->sliderstartcircle;
        const OptionalTexture& base = start_circle ? cache->sliderstartcircle : cache->hitcircle;
        // The overlay follows the choice of base: a slider start image without its own overlay
        // gets the drawn ring, not the ordinary circle's overlay.
        const OptionalTexture& overlay = start_circle ? cache->sliderstartcircle_overlay : cache->hitcircle_overlay;
        if (base) {
            draw_skin_circle(*cache, *base, overlay, atlas, batch, centre, object.scale, placement.osu_scale, look);
            return true;
        }
    }
    draw_builtin_circle(atlas, batch, centre, object.scale, placement.osu_scale, look);
    return true;
}

// From the last object to the first, so that earlier objects lie on top; only those of the
// frame's window can show.
void draw_circles_and_sliders(FrameContext& frame) {
    if (!frame.objects_drawable) return;
    Scene& scene = frame.scene;
    const SkinDrawCache* cache = scene.skin_cache ? &*scene.skin_cache : nullptr;
    // The skin fades follow from the cache existing, not from it having a circle image; a circle
    // drawn in the built-in look for want of an image still fades by the skin's timing.
    const CircleFades fades{scene.hidden, scene.hit_animations, cache != nullptr};
    const auto& objects = frame.model.objects;
    const IndexRange range = frame.objects_in_view;
    // The test runs before the decrement, so the unsigned index cannot wrap: a range from 2 to 5
    // visits 4, 3 and 2, and an empty one visits nothing.
    for (std::size_t i = range.end; i-- > range.first;) {
        const GameObject& object = objects[i];
        if (object.kind == ObjectKind::Slider) {
            // A slider needs its entry in slider_anims; one whose index lies beyond the list is
            // skipped.
            if (object.index < scene.slider_anims.size()) draw_slider(frame, object);
            continue;
        }
        if (object.kind != ObjectKind::Circle) continue;
        const double alpha = circle_alpha(object, frame.t, fades);
        if (!(alpha > min_visible_alpha)) continue;
        CircleLook look;
        look.colour = colour_of(object.colour);
        look.alpha = static_cast<float>(alpha);
        look.combo_number = object.combo_number;
        look.plain_circle = true;
        look.hit = hit_by(object.judgement, frame.t);
        look.hit_animations = scene.hit_animations;
        look.judged_time = object.judgement.time;
        look.t = frame.t;
        if (draw_hit_circle(cache, frame.inputs.atlas, frame.batch, scene.placement, object, look))
            ++scene.counts.circles;
    }
}

} // namespace quillon::scene
