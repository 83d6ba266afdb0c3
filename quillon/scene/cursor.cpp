// The automatic player's cursor: its press feedback and trail, updated before anything is drawn,
// and drawn last, above the HUD, with its trail and click ripples.

#include "quillon/lib/easing.hpp"
#include "quillon/scene/drawers.hpp"
#include "quillon/scene/fade.hpp"
#include "quillon/scene/num.hpp"
#include "quillon/scene/scene.hpp"

#include <algorithm>
#include <cmath>

namespace quillon::scene {

namespace {

constexpr double ripple_life_ms = 700.0;
constexpr double long_trail_step_ms = 16.666666666666668;
constexpr std::size_t max_trail_points_per_frame = 600;
constexpr double cursor_min_alpha = 0.004;

struct TrailStyle {
    double spacing = 0;   // target pixels between interpolated points
    double lifetime = 0;  // ms
    // Switches the trail from spacing by distance to spacing by time, and turns off additive
    // blending for its sprites.
    bool long_trail = false;
};

// A skin's "cursortrail" sets the spacing; a cursor without a middle makes the trail long (a
// point a frame, short-lived); the built-in trail is dense and lives 300 ms.
TrailStyle trail_style(const Scene& scene) {
    const double s = scene.placement.scale;
    if (scene.skin_cache && scene.skin_cache->trail_image) {
        const skin::SkinTexture& tex = *scene.skin_cache->trail_image;
        // The last division cancels cursor sizes above 1, so a bigger cursor does not thin out its
        // trail. With a texture 50 wide at scale 1 and s = 2, size 1.5 gives a spacing of 40, the
        // same as size 1, while size 0.5 gives 20.
        const double spacing = (tex.width / tex.scale * s * scene.cursor_size) / 2.5 /
                               nan_max(static_cast<double>(scene.cursor_size), 1.0);
        const bool long_trail = scene.skin_cache->cursor_without_middle;
        return {spacing, long_trail ? 150.0 : 500.0, long_trail};
    }
    return {2.56 * s * scene.cursor_size, 300.0, false};
}

void start_scale_tween(Scene& scene, bool pressed, double t) {
    // The tween starts from the scale the cursor has now, so a release in the middle of a press
    // animation does not jump. Easing 255 marks a tween that is not to be evaluated, and both
    // branches that go on replace it.
    CursorScaleTween tween{t, t, scene.cursor_scale, 1.0, 255};
    if (!scene.skin_cache) {
        tween.end_time = t + 400.0;
        tween.end_value = pressed ? 1.2 : 1.0;
        tween.easing = static_cast<std::uint8_t>(pressed ? Easing::ElasticHalfOut : Easing::QuadOut);
    } else if (scene.skin_cache->cursor_expand) {
        tween.end_time = t + 100.0;
        tween.end_value = pressed ? 1.3 : 1.0;
        tween.easing = static_cast<std::uint8_t>(Easing::EaseOut);
    } else {
        // A skin whose cursor does not expand leaves the stored tween as it was.
        return;
    }
    scene.cursor_scale_tween = tween;
}

void update_trail(Scene& scene, Point c, double t) {
    const TrailStyle style = trail_style(scene);
    auto& trail = scene.trail;
    // A cursor that is not finite adds no point, but the old points still expire below.
    if (finite(c)) {
        // A gap in time longer than the lifetime, forwards or backwards, starts a new trail at the
        // cursor instead of drawing a line across the jump.
        if (trail.empty() || std::abs(t - trail.back().time) > style.lifetime) {
            trail.clear();
            trail.push_back({c, t});
        } else if (style.long_trail) {
            if (t - trail.back().time >= long_trail_step_ms) trail.push_back({c, t});
        } else {
            // Points every `spacing` pixels along the move since the last point, at most 600.
            const TrailPoint last = trail.back();
            const double sp = nan_max(style.spacing, 1.0);
            const Point delta = c - last.position;
            const double d = std::hypot(static_cast<double>(delta.x), static_cast<double>(delta.y));
            // The last stretch before the cursor stays empty until a later frame. With sp = 10 and
            // a move of 35, the excess is 25, so n = 2 and points go at 10 and 20. A move of up to
            // twice the spacing adds nothing, and the next frame measures again from the same last
            // point.
            const double excess = nan_max(d - sp, 0.0);
            if (excess > sp) {
                const auto n = static_cast<std::size_t>(
                    std::clamp(std::trunc(excess / sp), 1.0, static_cast<double>(max_trail_points_per_frame)));
                const double elapsed = nan_max(t - last.time, 0.0);
                for (std::size_t k = 1; k <= n; ++k) {
                    const double f = static_cast<double>(k) * sp / d;
                    if (f >= 1.0) break;
                    // The time is interpolated along with the position, so the points of one fast
                    // move fade one after another. In a move of 35 that took 7 ms, the points at
                    // 10 and 20 are dated 2 and 4 ms after the last one.
                    trail.push_back({last.position + delta * static_cast<float>(f), last.time + f * elapsed});
                }
            }
        }
    }
    // The absolute age also drops points that lie too far ahead after time has moved back, and the
    // negated test drops a point whose age is NaN.
    std::erase_if(trail, [&](const TrailPoint& p) { return !(std::abs(t - p.time) < style.lifetime); });
}

} // namespace

// Ripples and scale tweens start on a change of `pressed` against `last_pressed`, which is read
// here but not written. It must still hold the previous frame's state when this runs, or a press
// would be missed or repeated.
void update_cursor_input(FrameContext& frame, Point cursor, bool pressed) {
    Scene& scene = frame.scene;
    const double t = frame.t;
    if (scene.cursor_enabled && scene.cursor_ripples && pressed && !scene.last_pressed && finite(cursor))
        scene.ripples.push_back({cursor, t, scene.cursor_size});

    if (pressed != scene.last_pressed) start_scale_tween(scene, pressed, t);
    const CursorScaleTween& tw = scene.cursor_scale_tween;
    if (tw.easing != 255)
        scene.cursor_scale = tween(t, tw.start_time, tw.end_time, tw.start_value, tw.end_value,
                                   static_cast<Easing>(tw.easing));

    if (scene.cursor_enabled && scene.cursor_trail) {
        update_trail(scene, cursor, t);
    } else {
        // Clearing keeps a trail that is switched on again from continuing out of old points.
        scene.trail.clear();
    }
    std::erase_if(scene.ripples, [&](const Ripple& r) { return t - r.time >= ripple_life_ms; });
}

// Later shapes cover earlier ones, so the trail goes first, then the ripples, then the cursor
// itself. The trail and ripples are read as the input update left them.
void draw_cursor(FrameContext& frame) {
    Scene& scene = frame.scene;
    DrawBatch& batch = frame.batch;
    const TextureAtlas& atlas = frame.inputs.atlas;
    const Placement& place = scene.placement;
    const SkinDrawCache* cache = scene.skin_cache ? &*scene.skin_cache : nullptr;
    const double s = place.scale;
    const double size = scene.cursor_size;
    // Ages count from the previous frame's time: the frame's own state is not aged yet.
    const double now = scene.last_frame_time;
    auto skin_sprite = [&](const skin::SkinTexture& tex, Point at, double factor, bool centred, float rotation,
                           Colour colour, bool additive) {
        const Point dims{static_cast<float>(tex.width / tex.scale * factor),
                         static_cast<float>(tex.height / tex.scale * factor)};
        // The batch takes a sprite's centre. A texture that is not centred hangs from the point by
        // its corner, so one drawn 40 by 40 is moved by 20 on both axes.
        const Point centre = centred ? at : at + dims * 0.5f;
        batch.sprite(atlas, AtlasKey::skin(tex.key), centre, dims, rotation, colour, additive, 0, 0, 0, 1, 1);
    };

    if (scene.cursor_trail) {
        const TrailStyle style = trail_style(scene);
        for (const TrailPoint& p : scene.trail) {
            const double age = now - p.time;
            if (cache && cache->trail_image) {
                // Skin trails fade evenly over their lifetime: at 125 ms of 500 the alpha is 0.75.
                // A negative age counts as 0.
                const double alpha = 1.0 - std::clamp(age, 0.0, style.lifetime) / style.lifetime;
                if (!(alpha > cursor_min_alpha)) continue;
                skin_sprite(*cache->trail_image, p.position, s * size, cache->cursor_centre, 0,
                            {1, 1, 1, static_cast<float>(alpha)}, !style.long_trail);
            } else {
                // The built-in trail falls off much faster, with the fourth power: at 150 of 300
                // ms the alpha is 0.8 × 0.0625 = 0.05.
                const double alpha = 0.8 * std::pow(1.0 - nan_min(nan_max(age, 0.0), 300.0) / 300.0, 4.0);
                if (!(alpha > cursor_min_alpha)) continue;
                batch.glow(p.position, static_cast<float>(6.4 * s * scene.cursor_scale * size),
                           {1, 1, 1, static_cast<float>(alpha)});
            }
            ++scene.counts.trail_points;
        }
    }

    if (scene.cursor_ripples) {
        for (const Ripple& r : scene.ripples) {
            const double age = now - r.time;
            // A ripple's first frame has a negative age: it shows from the next one.
            if (!(age >= 0.0 && age < ripple_life_ms)) continue;
            const double p = age / ripple_life_ms;
            // The ripple grows from a tenth to full size, quickly at first: halfway through its
            // life it has 0.1 + 0.9 × 0.75 = 0.775 of its size and an alpha of 0.5. The size is
            // the one stored at the press, so a later change of cursor size leaves it alone.
            const double grow = 0.1 + 0.9 * (2.0 - p) * p;
            const double alpha = 1.0 - p;
            if (!(alpha > cursor_min_alpha)) continue;
            if (cache && cache->ripple_image) {
                skin_sprite(*cache->ripple_image, r.position, s * r.cursor_size * grow, true, 0,
                            {1, 1, 1, static_cast<float>(alpha)}, true);
            } else {
                const float k = static_cast<float>(r.cursor_size * grow) * place.osu_scale;
                const Colour c{1, 1, 1, static_cast<float>(alpha * 0.1)};
                batch.ring(r.position, 64.0f * k, 3.0f * k, c, c, true);
            }
            ++scene.counts.ripples;
        }
    }

    const Point c = place.to_target({frame.snapshot.cursor.x, frame.snapshot.cursor.y});
    // This test comes after the trail and ripples, so a cursor position that is not finite hides
    // the cursor alone.
    if (!finite(c)) return;
    ++scene.counts.cursor;
    if (cache && cache->cursor) {
        // One turn takes 10 seconds, so 2500 ms into it the angle is 90 degrees. Taking the
        // remainder before the cast to float keeps the rotation smooth at large times.
        const float rotation =
            cache->cursor_rotate ? static_cast<float>(std::fmod(frame.t, 10000.0) / 10000.0 * 360.0) : 0.0f;
        skin_sprite(*cache->cursor, c, s * scene.cursor_scale * size, cache->cursor_centre, rotation, {1, 1, 1, 1},
                    false);
        // The middle leaves out the press scale and the rotation, so it keeps its size and angle
        // while the cursor beneath it expands and turns.
        if (cache->cursor_middle)
            skin_sprite(*cache->cursor_middle, c, s * size, cache->cursor_centre, 0, {1, 1, 1, 1}, false);
        return;
    }
    // Without a skin cursor the shapes are stacked from the coloured ring up to the small white
    // dot, and all of them grow with the press scale through k.
    const float u = place.osu_scale, k = static_cast<float>(scene.cursor_scale * size) * u;
    batch.ring(c, 14 * k, 6 * k, {252.0f / 255, 97.0f / 255, 143.0f / 255, 1}, {187.0f / 255, 26.0f / 255, 65.0f / 255, 1},
               false);
    const Colour fill{0.6176471f, 0.2377451f, 0.3504902f, 0.4f};
    batch.disc(c, 14 * k, fill, fill, false);
    batch.ring(c, 14 * k, 2 * k, {1, 1, 1, 0.8f}, {1, 1, 1, 0.8f}, false);
    batch.glow(c, 20 * k, {171.0f / 255, 1, 1, 100.0f / 255});
    batch.disc(c, 2.8f * k, {1, 1, 1, 1}, {1, 1, 1, 1}, false);
}

} // namespace quillon::scene
