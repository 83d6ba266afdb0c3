/*
 * Works out how a slider looks at one moment and queues its body, ticks, repeat arrows, head and
 * ball into the frame's batch. The timing functions are pure: they take an object and a time and
 * return an alpha, a scale or a path range. What can't be recomputed from the time alone, the
 * follow circle's tweens and the smoothed arrow angles, lives in a SliderAnim per slider and is
 * carried from frame to frame. draw_slider therefore advances that state first, then cuts the path
 * to the visible range and hands the same points to the body and the arrows. The skin cache picks
 * images or shapes, element by element.
 */
#include "quillon/scene/sliders.hpp"

#include "quillon/draw/scene_vertex.hpp"
#include "quillon/lib/easing.hpp"
#include "quillon/scene/drawers.hpp"
#include "quillon/scene/ease_out.hpp"
#include "quillon/scene/fade.hpp"
#include "quillon/scene/hit_circles.hpp"
#include "quillon/scene/num.hpp"
#include "quillon/scene/scene.hpp"

#include <limits>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>

namespace quillon::scene {

namespace {

// Milliseconds per frame at sixty frames a second, 1000 / 60; ball_frame_duration uses it both as
// its fallback and as its lower bound.
constexpr double frame_60fps = 16.666666666666668;
constexpr double degrees = 180.0 / std::numbers::pi;
// Lengths before scaling: the drawers multiply them by the object's scale times osu_scale. The
// built-in border is a fifth of its radius, 55.172413 × 0.2 = 11.034483.
constexpr float builtin_body_radius = 55.172413f;
constexpr float skin_body_radius = 64.0f;
constexpr float builtin_border = 11.034483f;

// Divides by the function span_count, not the field, so a stored count of 0 gives the whole
// duration instead of a division by zero.
double span_duration(const GameObject& s) { return s.duration / static_cast<double>(span_count(s)); }

// Progress through all spans folded into the current span: 0..1 along the path and back.
double folded(const GameObject& s, double p) {
    // With 2 spans, p = 0.75 gives x = 1.5: span 1 is odd, so the result is 1 - 0.5 = 0.5, on the
    // way back. The exact end needs no special case: p = 1 gives x = 1 for one span, which is odd
    // with fraction 0 and yields 1, and x = 2 for two spans, which yields 0, the start again.
    const double x = p * static_cast<double>(span_count(s));
    const double span = std::floor(x);
    const double fraction = x - span;
    return std::fmod(span, 2.0) == 1.0 ? 1.0 - fraction : fraction;
}

// The easing is stored as a plain byte because the same field also holds no_easing, the mark of a
// tween that was never set.
Tween tween_of(double start, double end, double from, double to, Easing easing) {
    return {start, end, from, to, static_cast<std::uint8_t>(easing)};
}

// Leaves the value untouched while no tween is set. A tween isn't cleared when it ends, so it goes
// on setting the value each frame until another replaces it. The call is qualified because the
// parameter hides the function of the same name.
void apply(const Tween& tween, double t, double& value) {
    if (tween.easing == no_easing) return;
    value = quillon::tween(t, tween.start, tween.end, tween.from, tween.to, static_cast<Easing>(tween.easing));
}

// The finite points of the path between two progress values; the distance-field pass must
// never see a NaN.
std::vector<Vec2> finite_sub_path(const GameObject& s, double from, double to) {
    // The usual path is measured in place; the copy below is made only when at least one point is
    // not finite.
    const bool broken = std::any_of(s.path_points.begin(), s.path_points.end(), [](Vec2 p) { return !finite(p); });
    std::vector<Vec2> points;
    if (broken) {
        // One bad point makes the whole length NaN: measure along the finite points alone.
        GameObject finite_path;
        // Only the position and the finite points are carried over; every other field of the
        // temporary object keeps its default.
        finite_path.position = s.position;
        std::copy_if(s.path_points.begin(), s.path_points.end(), std::back_inserter(finite_path.path_points),
                     [](Vec2 p) { return finite(p); });
        points = finite_path.slider_sub_path(from, to);
    } else {
        points = s.slider_sub_path(from, to);
    }
    // Filtered once more on the way out, since finite input alone doesn't rule out a bad result,
    // for instance when from or to is itself NaN.
    std::erase_if(points, [](Vec2 p) { return !finite(p); });
    return points;
}

// The end point of a path and the direction from it inwards, degrees: the nearest point that
// differs from it by more than 0.001 in x or y, or 0 when there is none.
struct PathEnd {
    Vec2 point;
    double angle = 0;
};

// The path must hold at least one point; draw_arrows checks this before each call. The angle runs
// from the end towards the rest of the path: for (0,0), (10,0) the end gives 180 degrees and the
// start gives 0. Without search_inward the direct neighbour is taken even if it coincides with the
// end, which makes the angle atan2(0, 0) = 0.
PathEnd end_of(const std::vector<Vec2>& path, bool at_end, bool search_inward) {
    PathEnd e;
    const std::size_t n = path.size();
    e.point = at_end ? path[n - 1] : path[0];
    for (std::size_t k = 1; k < n; ++k) {
        const Vec2 q = at_end ? path[n - 1 - k] : path[k];
        // A partly snaked path can end in nearly equal points, whose direction would be noise. For
        // (0,0), (0,0), (10,0) the second point is skipped and the third sets the angle.
        if (search_inward && std::abs(q.x - e.point.x) <= 0.001f && std::abs(q.y - e.point.y) <= 0.001f) continue;
        e.angle = std::atan2(q.y - e.point.y, q.x - e.point.x) * degrees;
        break;
    }
    return e;
}

Point along(Point p, Point dir, float k) { return {p.x + dir.x * k, p.y + dir.y * k}; }

// Queues a SliderBody rather than drawing sprites. A path of fewer than two points has no segment
// and is dropped, and the negated comparison also turns away a NaN alpha.
void draw_body(FrameContext& frame, const GameObject& s, const std::vector<Vec2>& path, double alpha) {
    if (path.size() < 2 || !(alpha > min_visible_alpha)) return;
    const Scene& scene = frame.scene;
    const Placement& pl = scene.placement;
    const SkinDrawCache* cache = scene.skin_cache ? &*scene.skin_cache : nullptr;
    const Colour combo = colour_of(s.colour);
    const float a = static_cast<float>(alpha);
    SliderBody body;
    body.path_segments.reserve(path.size() - 1);
    Point prev = pl.to_target(path[0]);
    // Each segment starts at the target position where the last one ended, so n points give n - 1
    // joined segments and each point is converted once.
    for (std::size_t i = 1; i < path.size(); ++i) {
        const Point next = pl.to_target(path[i]);
        body.path_segments.push_back({prev, next});
        prev = next;
    }
    const float n = s.scale * pl.osu_scale;
    if (cache) {
        const Colour track = cache->slider_track_override.value_or(combo);
        body.radius = skin_body_radius * n;
        body.body_colour = rgb_times(track, 0.9090909f, track.a * 0.7f * a);
        // The inner colour is a lightened track, cut off at 1: a channel of 0.4 becomes 0.7, while
        // 0.8 would reach 1.15 and stays at 1. Its alpha is 1 and does not follow the slider's
        // fade; that is carried by the body and border colours.
        body.inner_colour = {nan_min(track.r * 1.125f + 0.25f, 1.0f), nan_min(track.g * 1.125f + 0.25f, 1.0f),
                             nan_min(track.b * 1.125f + 0.25f, 1.0f), 1.0f};
        const Colour border = cache->slider_border_colour;
        body.border_colour = {border.r, border.g, border.b, border.a * a};
        // At the skin radius of 64 this is a border of 7 before scaling.
        body.border_width = 0.109375f * body.radius;
        body.legacy_gradient = true;
    } else {
        body.radius = builtin_body_radius * n;
        body.body_colour = rgb_times(combo, 0.2f, 0.92f * a * combo.a);
        body.border_colour = {combo.r, combo.g, combo.b, combo.a * a};
        body.border_width = builtin_border * n;
        body.legacy_gradient = false;
    }
    // Bodies are pushed into the batch directly, so the batch's colour scaling is applied here by
    // hand to the two colours that carry the fade.
    body.body_colour = frame.batch.scaled(body.body_colour);
    body.border_colour = frame.batch.scaled(body.border_colour);
    DrawBatch& batch = frame.batch;
    // The mark ties the body to the number of indices queued so far, which records its place among
    // the other shapes. It must be pushed before the body: with two bodies queued, bodies.size()
    // is 2, exactly the index the new body is about to get.
    batch.body_marks.push_back({batch.closed_indices + batch.open_indices, batch.bodies.size()});
    batch.bodies.push_back(std::move(body));
    ++frame.scene.counts.slider_bodies;
}

// Ticks take their alpha from tick_look alone and are not multiplied by the slider's alpha. The
// skin's image is used if it exists, otherwise a ring in the combo colour.
void draw_ticks(FrameContext& frame, const GameObject& s) {
    const Scene& scene = frame.scene;
    const Placement& pl = scene.placement;
    const SkinDrawCache* cache = scene.skin_cache ? &*scene.skin_cache : nullptr;
    const float n = s.scale * pl.osu_scale;
    const Colour combo = colour_of(s.colour);
    for (const GameObjectPart& part : s.parts) {
        if (part.kind != PartKind::Tick || !finite(part.position)) continue;
        const TickLook look = tick_look(s, part, frame.t, scene.hidden);
        if (!(look.alpha > min_visible_alpha)) continue;
        const Point centre = pl.to_target(part.position);
        const float alpha = static_cast<float>(look.alpha), k = static_cast<float>(look.scale);
        if (cache && cache->slider_tick) {
            const skin::SkinTexture& tex = *cache->slider_tick;
            // A texture scale of 0 would make the sprite infinitely large, so it counts as 1; the
            // other sprites here follow the same rule.
            const float scale = tex.scale > 0 ? tex.scale : 1.0f;
            frame.batch.sprite(frame.inputs.atlas, AtlasKey::skin(tex.key), centre,
                               {static_cast<float>(tex.width) / scale * n * k,
                                static_cast<float>(tex.height) / scale * n * k},
                               0, {1, 1, 1, alpha}, false, mode_value(ShapeMode::Texture), 0, 0, 1, 1);
        } else {
            const Colour c{combo.r, combo.g, combo.b, alpha};
            // Only the radius follows the look's scale; the line keeps its thickness while the
            // tick pops in or bursts.
            frame.batch.ring(centre, 6.0f * n * k, 3.0f * n, c, c, false);
        }
        ++frame.scene.counts.slider_ticks;
    }
}

// Draws the arrow from an edge image, a bar and two chevrons, all laid out along theta, the
// direction back into the path. Two motions are combined: a pulse that repeats every 300 ms from
// v, and a growth g from 1 to 1.5 after a hit.
void draw_builtin_arrow(FrameContext& frame, const GameObject& s, Point pos, float theta, float alpha, double v,
                        const GameObjectPart& repeat, bool hit) {
    const Placement& pl = frame.scene.placement;
    const double t = frame.t, x = span_duration(s), window = nan_min(x, 300.0);
    const float n = s.scale * pl.osu_scale;
    const float g = hit ? static_cast<float>(tween(t, repeat.judged_time, repeat.judged_time + window, 1.0, 1.5,
                                                   Easing::EaseOut))
                        : 1.0f;
    // On a hit the pulse is held at its phase of that moment, so that only the growth goes on.
    const double tt = hit ? nan_min(t, repeat.judged_time) : t;
    const double phi = std::fmod(nan_max(tt - v, 0.0), 300.0);
    double pulse, nudge;
    // The first 35 ms of a cycle swell the arrow to 1.3 and push the edge back by 12; the next 250
    // ms undo both. From 285 to 300 ms y is clamped to 1, so the arrow rests at scale 1 and nudge
    // 0 before the next beat.
    if (phi < 35.0) {
        const double y = phi / 35.0;
        pulse = 1.0 + 0.3 * quad_out(y);
        nudge = -12.0 * quad_out(y);
    } else {
        const double y = nan_clamp((phi - 35.0) / 250.0, 0.0, 1.0);
        pulse = 1.3 - 0.3 * quad_out(y);
        nudge = -12.0 + 12.0 * quad_out(y);
    }
    const float k = n * static_cast<float>(pulse) * g;
    const float rad = theta / static_cast<float>(degrees);
    const Point dir{std::cos(rad), std::sin(rad)};
    const Point perp{-dir.y, dir.x};
    const Colour white{1, 1, 1, alpha};
    // The edge is as wide as the built-in body, 2 × 55.172413, and grows with a hit but not with
    // the pulse, which only shifts it. The bar and chevrons use k and so do pulse.
    const float edge = 110.344826f * n * g;
    frame.batch.sprite(frame.inputs.atlas, AtlasKey::of(AtlasKeyKind::RepeatEdge),
                       along(pos, dir, static_cast<float>(nudge) * n * g), {edge, edge}, theta, white, false,
                       mode_value(ShapeMode::Texture), 0, 0, 1, 1);
    frame.batch.line(along(pos, dir, -10.0f * k), along(pos, dir, 10.0f * k), 10.0f * k, white, white, false);
    const Colour combo = colour_of(s.colour);
    const Colour chevron = rgb_times(combo, 0.2f, combo.a * alpha);
    // Half the chevron's length along the arrow and half its width across it, about 3.01 and 4.97
    // times k. Each chevron is two lines from the back corners to one tip.
    const float a = 11.85f * 0.838671863f * 0.3025f * k, b = 11.85f * 0.838671863f * 0.5f * k;
    for (float side : {-3.1f, 3.1f}) {
        const Point c = along(pos, dir, side * k);
        const Point tip = along(c, dir, a);
        const Point back = along(c, dir, -a);
        frame.batch.line(along(back, perp, b), tip, 1.1139f * k, chevron, chevron, false);
        frame.batch.line(along(back, perp, -b), tip, 1.1139f * k, chevron, chevron, false);
    }
}

// Places each visible repeat arrow at its end of the path, turns it smoothly and draws it. `drawn`
// is the part of the path shown this frame, so an arrow not yet hit rides on the end of a body
// that is still snaking.
void draw_arrows(FrameContext& frame, const GameObject& s, SliderAnim& anim, const std::vector<Vec2>& drawn) {
    const Scene& scene = frame.scene;
    const Placement& pl = scene.placement;
    const SkinDrawCache* cache = scene.skin_cache ? &*scene.skin_cache : nullptr;
    const double t = frame.t, x = span_duration(s), window = nan_min(x, 300.0);
    std::size_t repeat_index = 0;
    std::vector<Vec2> full;
    for (const GameObjectPart& part : s.parts) {
        if (part.kind != PartKind::Repeat) continue;
        // Counted before any arrow is skipped, so a repeat keeps its slot in arrow_angles
        // whichever other arrows are visible.
        const std::size_t index = repeat_index++;
        const bool first = index == 0;
        const double alpha = arrow_alpha(s, part, first, t);
        if (!(alpha > min_visible_alpha)) continue;
        const double v = arrow_visible_from(s, part, first);
        const bool hit = part.result != pellory::not_judged && t >= part.judged_time && pellory::is_hit(part.result);

        const bool at_end = part.path_progress >= 0.999;
        PathEnd end;
        // A hit arrow stays at the end of the full path, because the drawn part may be shrinking
        // away from it. The full path also serves when too little is drawn to give a direction. It
        // is built only on first need and then shared by the slider's remaining arrows.
        if (hit || drawn.size() < 2) {
            if (full.empty()) full = finite_sub_path(s, 0.0, 1.0);
            if (full.empty()) continue;
            end = end_of(full, at_end, false);
        } else {
            end = end_of(drawn, at_end, true);
        }
        if (!finite(end.point)) continue;

        // Grown before the reference is taken, since a resize may move the elements.
        if (anim.arrow_angles.size() <= index) anim.arrow_angles.resize(index + 1);
        ArrowAngle& stored = anim.arrow_angles[index];
        // After a hit the stored angle is no longer updated, so the arrow keeps its last direction
        // while it fades.
        if (!hit) {
            // With 170 stored and a new angle of -170, the loop makes it 190, a turn of 20 degrees
            // instead of 340. Both angles must be finite, as an infinite one would never leave the
            // loop.
            double theta = end.angle;
            // Within half a turn of the stored angle, so the smoothing takes the short way round.
            if (std::isfinite(theta) && std::isfinite(stored.angle)) {
                while (theta - stored.angle > 180.0) theta -= 360.0;
                while (theta - stored.angle < -180.0) theta += 360.0;
            }
            if (!stored.set) {
                stored.angle = static_cast<float>(theta);
            } else {
                // The share of the remaining turn made this frame, a quintic ease-out over 50 ms:
                // at dt = 25, c is -0.5 and k is 1 - 1/32, about 0.97. From 50 ms on, k is 1 and
                // the arrow snaps to its target; at dt = 0 it stays put.
                const double c = nan_min(nan_min(frame.dt, 100.0) / 50.0, 1.0) - 1.0;
                const double k = 1.0 + c * c * c * c * c;
                stored.angle = static_cast<float>(stored.angle + (theta - stored.angle) * k);
            }
            stored.set = true;
        }
        const float theta = stored.angle;
        const Point pos = pl.to_target(end.point);
        const float a = static_cast<float>(alpha);
        if (cache && cache->reverse_arrow) {
            const double phase = nan_min(std::fmod(nan_max(t - v, 0.0), 300.0) / 300.0, 1.0);
            double scale, rotation = theta;
            // Skins up to version 1.0 shrink linearly and swing from +5.625 to -5.625 degrees in
            // each 300 ms cycle; later ones shrink with an ease-out and don't swing.
            if (cache->version <= 1.0) {
                scale = 1.3 - 0.3 * phase;
                rotation = theta + 5.625 - 11.25 * phase;
            } else {
                scale = 1.3 - 0.3 * quad_out(phase);
            }
            // A hit replaces the pulsing scale by a growth from 1 to 1.4, over the same window in
            // which arrow_alpha fades the arrow out.
            if (hit) scale = 1.0 + 0.4 * quad_out(fade_progress(t, part.judged_time, window));
            const skin::SkinTexture& tex = *cache->reverse_arrow;
            const float ts = tex.scale > 0 ? tex.scale : 1.0f;
            const float unit = s.scale * pl.osu_scale * static_cast<float>(scale);
            frame.batch.sprite(frame.inputs.atlas, AtlasKey::skin(tex.key), pos,
                               {static_cast<float>(tex.width) / ts * unit, static_cast<float>(tex.height) / ts * unit},
                               static_cast<float>(rotation), {1, 1, 1, a}, false, mode_value(ShapeMode::Texture), 0,
                               0, 1, 1);
        } else {
            draw_builtin_arrow(frame, s, pos, theta, a, v, part, hit);
        }
        ++frame.scene.counts.reverse_arrows;
    }
}

// The head fades by its own judgement on top of the slider's alpha, so it can vanish while the
// body is still shown. It is counted only if draw_hit_circle reports that it drew something.
void draw_head(FrameContext& frame, const GameObject& s, double alpha) {
    const Scene& scene = frame.scene;
    const double t = frame.t;
    const Judgement& head = s.head_judgement;
    const bool hit = hit_by(head, t);
    const double a = alpha * head_fade(s, t, scene.hidden, scene.hit_animations);
    if (!(a > min_visible_alpha)) return;
    CircleLook look;
    look.colour = colour_of(s.colour);
    look.alpha = static_cast<float>(a);
    look.combo_number = s.combo_number;
    look.plain_circle = false;
    look.hit = hit;
    look.hit_animations = scene.hit_animations;
    look.judged_time = head.time;
    look.t = t;
    const SkinDrawCache* cache = scene.skin_cache ? &*scene.skin_cache : nullptr;
    if (draw_hit_circle(cache, frame.inputs.atlas, frame.batch, scene.placement, s, look))
        ++frame.scene.counts.slider_heads;
}

// Draws the follow circle first and the ball over it, only from start_time to end_time inclusive.
// The follow circle takes its size and alpha from the SliderAnim, so update_slider_anim must
// already have run for this frame.
void draw_ball(FrameContext& frame, const GameObject& s, const SliderAnim& anim, double alpha) {
    const double t = frame.t;
    if (!(s.start_time <= t && t <= s.end_time)) return;
    const Scene& scene = frame.scene;
    const Placement& pl = scene.placement;
    const SkinDrawCache* cache = scene.skin_cache ? &*scene.skin_cache : nullptr;
    const TextureAtlas& atlas = frame.inputs.atlas;

    const double p = slider_progress(s, t);
    // The heading comes from two nearby positions. The first is held back to 1 - delta so that
    // they still differ at the very end: for a length of 200, delta is 0.0005 and p = 1 compares
    // 0.9995 with 1. Lengths below 1 count as 1, which also avoids dividing by zero.
    const double delta = 0.1 / nan_max(s.path_length, 1.0);
    const Vec2 a = s.slider_position_at(folded(s, nan_clamp(nan_min(p, 1.0 - delta), 0.0, 1.0)));
    const Vec2 b = s.slider_position_at(folded(s, nan_min(p + delta, 1.0)));
    if (!finite(a)) return;
    double angle = 0;
    // Gives the direction of travel in degrees: moving right makes a - b point left, atan2 returns
    // -90, and the result is 90 - 90 = 0. Positions closer than 0.01 have no usable direction and
    // leave the angle at 0.
    if (finite(b) && std::hypot(a.x - b.x, a.y - b.y) >= 0.01)
        angle = -std::atan2(a.x - b.x, a.y - b.y) * degrees - 90.0;
    const Point ball = pl.to_target(a);
    const float n = s.scale * pl.osu_scale;
    const Colour combo = colour_of(s.colour);
    const float sa = static_cast<float>(alpha);

    if (cache && cache->follow_circle) {
        const skin::SkinTexture frame_tex = cache->follow_circle->frame_at(t - s.start_time);
        const float ts = frame_tex.scale > 0 ? frame_tex.scale : 1.0f;
        // The legacy scale is halved, so its resting value of 2 shows the image at its own size.
        const float unit = n * static_cast<float>(anim.legacy_follow_scale) * 0.5f;
        const float fa = static_cast<float>(anim.legacy_follow_alpha);
        if (fa > min_visible_alpha) {
            frame.batch.sprite(atlas, AtlasKey::skin(frame_tex.key), ball,
                               {static_cast<float>(frame_tex.width) / ts * unit,
                                static_cast<float>(frame_tex.height) / ts * unit},
                               0, {1, 1, 1, fa}, false, mode_value(ShapeMode::Texture), 0, 0, 1, 1);
            ++frame.scene.counts.follow_circles;
        }
    } else if (anim.follow_alpha > min_visible_alpha) {
        // At the resting scale of 2.4 the radius is 153.6 before scaling.
        const float radius = 64.0f * n * static_cast<float>(anim.follow_scale);
        const float fa = static_cast<float>(anim.follow_alpha);
        frame.batch.disc(ball, radius, {combo.r, combo.g, combo.b, 0.3f * fa * combo.a},
                         rgb_times(combo, 2.0f / 3.0f, 0.3f * fa * combo.a), true);
        frame.batch.ring(ball, radius, 4.0f * n, {combo.r, combo.g, combo.b, fa * combo.a},
                         rgb_times(combo, 2.0f / 3.0f, fa * combo.a), true);
        ++frame.scene.counts.follow_circles;
    }

    if (cache && cache->slider_ball) {
        const auto& frames = cache->slider_ball->frames;
        const double d = ball_frame_duration(s);
        // At 110 ms with frames of 16.67 ms the index is 6, which in a strip of 4 is frame 2. The
        // wrap is done on doubles before the cast, because converting a double too large for the
        // integer type is undefined. The strip needs at least one frame.
        const double index = std::floor(nan_max(t - s.start_time, 0.0) / d);
        const std::size_t i = std::isfinite(index)
                                  ? static_cast<std::size_t>(std::fmod(index, static_cast<double>(frames.size())))
                                  : 0;
        auto sprite = [&](const skin::SkinTexture& tex, double rotation, Colour colour, bool additive) {
            const float ts = tex.scale > 0 ? tex.scale : 1.0f;
            frame.batch.sprite(atlas, AtlasKey::skin(tex.key), ball,
                               {static_cast<float>(tex.width) / ts * n, static_cast<float>(tex.height) / ts * n},
                               static_cast<float>(rotation), colour, additive, mode_value(ShapeMode::Texture), 0, 0,
                               1, 1);
        };
        // The layers go under and over the ball in call order, and these two turn by the opposite
        // angle to the ball's own image.
        if (cache->slider_ball_nd) sprite(*cache->slider_ball_nd, -angle, {5.0f / 255, 5.0f / 255, 5.0f / 255, sa}, false);
        const Colour tint = cache->allow_slider_ball_tint ? combo : cache->slider_ball_colour;
        sprite(frames[i], angle, {tint.r, tint.g, tint.b, tint.a * sa}, false);
        if (cache->slider_ball_spec) sprite(*cache->slider_ball_spec, -angle, {1, 1, 1, sa}, true);
    } else {
        const Colour top{combo.r, combo.g, combo.b, combo.a * sa};
        frame.batch.disc(ball, builtin_body_radius * n, top, rgb_times(combo, 2.0f / 3.0f, combo.a * sa), false);
        const Colour white{1, 1, 1, sa};
        frame.batch.ring(ball, builtin_body_radius * n, builtin_border * n, white, white, false);
        double m = 1.0;
        // Once the slider is judged, the chevron on the ball shrinks to 0.9 within 200 ms; the
        // disc and ring keep their size.
        if (judged_by(s.judgement, t)) m = 1.0 - 0.1 * quint_out(fade_progress(t, s.judgement.time, 200.0));
        const float f = n * static_cast<float>(m);
        const float rad = static_cast<float>(angle / degrees);
        const Point dir{std::cos(rad), std::sin(rad)};
        const Point perp{-dir.y, dir.x};
        const Point tip = along(ball, dir, 5.5f * f);
        const Point back = along(ball, dir, -5.0f * f);
        frame.batch.line(along(back, perp, 11.5f * f), tip, 2.65f * f, white, white, false);
        frame.batch.line(along(back, perp, -11.5f * f), tip, 2.65f * f, white, white, false);
    }
    ++frame.scene.counts.slider_balls;
}

} // namespace

// A count of 0 is read as one span, which lets the other functions divide by the result and
// subtract 1 from it.
std::uint64_t span_count(const GameObject& slider) { return slider.span_count == 0 ? 1 : slider.span_count; }

// The fade-in and the fade-out are multiplied, so a slider judged while still appearing doesn't
// jump to full alpha. 60 ms after its judgement a fully shown slider is at 1 - 60/240 = 0.75.
double slider_alpha(const GameObject& s, double t) {
    const double appear = s.start_time - s.preempt;
    if (!(t >= appear)) return 0;
    const bool judged = judged_by(s.judgement, t);
    if (judged && t > s.judgement.time + 400.0) return 0;
    double alpha = fade_progress(t, appear, s.fade_in);
    if (judged) alpha *= 1.0 - fade_progress(t, s.judgement.time, 240.0);
    return alpha;
}

// The interval in which slider_alpha can be above 0: same start, same 400 ms after the judgement.
// The two must change together, or a slider would be cut off early. An unjudged slider has no end.
ShowSpan slider_span(const GameObject& s) {
    if (s.kind != ObjectKind::Slider) return never_shown;
    const Judgement& j = s.judgement;
    const double gone = j.result != pellory::not_judged ? j.time + 400.0 : std::numeric_limits<double>::infinity();
    return {s.start_time - s.preempt, gone};
}

// A duration that is zero, negative or not finite has no progress to measure, so it becomes a step
// from 0 to 1 at start_time.
double slider_progress(const GameObject& s, double t) {
    if (!(s.duration > 0) || !std::isfinite(s.duration)) return t >= s.start_time ? 1.0 : 0.0;
    return fade_progress(t, s.start_time, s.duration);
}

// The part of the path to show. Snaking in moves the far end out over the first third of preempt,
// 400 ms for a preempt of 1200. Snaking out eats the body up behind the ball, during the last span
// only.
PathRange body_range(const GameObject& s, double t, bool snaking_in, bool snaking_out) {
    PathRange r;
    const double appear = s.start_time - s.preempt;
    r.to = snaking_in ? fade_progress(t, appear, s.preempt / 3.0) : 1.0;
    const auto spans = static_cast<double>(span_count(s));
    const double p = slider_progress(s, t);
    // At p = 1 the floor would name a span past the last, such as 2 of 2; the minimum keeps it at
    // the last one.
    const double span = nan_min(std::floor(p * spans), spans - 1.0);
    if (snaking_out && span == spans - 1.0) {
        const double q = nan_clamp(p * spans - span, 0.0, 1.0);
        // On an even last span the ball runs forwards, so the near end follows it. On an odd one
        // it runs back, so the far end does: with 2 spans and p = 0.75, q is 0.5 and `to` becomes
        // 0.5. At p = 1 the range closes and no body is left.
        if (std::fmod(span, 2.0) == 0.0) {
            r.from = q;
        } else {
            r.to = 1.0 - q;
        }
    }
    return r;
}

// Comes on top of slider_alpha. With hidden, the body starts to fade as soon as it has faded in
// and is gone at end_time. If both head and slider were hit it disappears within 40 ms; otherwise
// the 240 ms fade of slider_alpha is left to do it.
double body_alpha_factor(const GameObject& s, double t, bool hidden) {
    double f = 1.0;
    if (hidden) {
        const double faded_in = s.start_time - s.preempt + s.fade_in;
        f *= 1.0 - quad_out(fade_progress(t, faded_in, s.end_time - faded_in));
    }
    if (hit_by(s.judgement, t) && hit_by(s.head_judgement, t)) f *= 1.0 - fade_progress(t, s.judgement.time, 40.0);
    return f;
}

// A hit head fades with an ease-out over 60 ms, or 640 ms with hit animations; a missed one fades
// linearly over 100 ms. The hidden factor applies in each case.
double head_fade(const GameObject& s, double t, bool hidden, bool hit_animations) {
    const Judgement& head = s.head_judgement;
    double fade = 1.0;
    if (hit_by(head, t)) {
        fade = 1.0 - quad_out(fade_progress(t, head.time, hit_animations ? 640.0 : 60.0));
    } else if (judged_by(head, t)) {
        fade = 1.0 - fade_progress(t, head.time, 100.0);
    }
    if (hidden) fade *= hidden_circle_factor(s.start_time - s.preempt, s.preempt, t);
    return fade;
}

TickLook tick_look(const GameObject& s, const GameObjectPart& tick, double t, bool hidden) {
    // Ticks of later spans appear on shorter notice. With a preempt of 1200 and spans of 600 ms, a
    // first-span tick appears 792 + 300 = 1092 ms ahead of its time, a later one 200 + 300 = 500
    // ms.
    const double offset = tick.span_index >= 1 ? 200.0 : 0.66 * s.preempt;
    const double appear = tick.time - nan_max(offset + span_duration(s) / 2.0, 0.0);
    TickLook look;
    look.alpha = fade_progress(t, appear, 150.0);
    look.scale = 0.5 + 0.5 * ease(Easing::ElasticHalfOut, fade_progress(t, appear, 600.0));
    if (tick.result != pellory::not_judged && t >= tick.judged_time) {
        const double x = fade_progress(t, tick.judged_time, 150.0);
        look.alpha *= 1.0 - x;
        // The growth starts from the current scale, so a tick hit in the middle of its elastic
        // entrance goes to 1.5 without a jump.
        if (pellory::is_hit(tick.result)) look.scale += (1.5 - look.scale) * x;
    }
    if (hidden) {
        // The hidden fade is timed to end exactly at the tick's time. It lasts 450 ms for a
        // preempt of 600 and at most 1000 ms.
        const double h = nan_clamp(s.preempt - 150.0, 0.0, 1000.0);
        look.alpha *= 1.0 - fade_progress(t, tick.time - h, h);
    }
    return look;
}

// The ball is at the same end every second span, so a later arrow may show from the ball's
// previous visit there. The first one belongs to the slider's own appearance.
double arrow_visible_from(const GameObject& s, const GameObjectPart& repeat, bool first) {
    return first ? s.start_time - s.preempt : repeat.time - 2.0 * span_duration(s);
}

double arrow_alpha(const GameObject& s, const GameObjectPart& repeat, bool first, double t) {
    const double x = span_duration(s);
    const double v = arrow_visible_from(s, repeat, first);
    // The first arrow waits for a third of preempt, the time body_range takes to snake in, so it
    // fades in once the body has reached its end.
    const double fade_start = first ? v + s.preempt / 3.0 : v;
    const double fade = first ? 150.0 : nan_min(x, 150.0);
    if (!(t >= v)) return 0;
    const bool judged = repeat.result != pellory::not_judged && t >= repeat.judged_time;
    // Short spans shorten the fade. draw_arrows and draw_builtin_arrow use the same window for the
    // growth after a hit, so size and alpha finish together.
    const double window = nan_min(x, 300.0);
    if (judged && t > repeat.judged_time + window) return 0;
    double alpha = fade_progress(t, fade_start, fade);
    if (judged) {
        const Easing e = pellory::is_hit(repeat.result) ? Easing::EaseOut : Easing::Linear;
        alpha *= 1.0 - ease(e, fade_progress(t, repeat.judged_time, window));
    }
    return alpha;
}

// Advances the follow circle's state by one frame: events start tweens, then the tweens set the
// values. Two sets are kept, the plain fields for the drawn shapes and the legacy ones for a
// skin's image. Call it once per frame, before draw_ball.
void update_slider_anim(SliderAnim& a, const GameObject& s, double t, double last_frame_time, bool tracking,
                        bool skin_folder) {
    for (const GameObjectPart& part : s.parts) {
        if (part.kind != PartKind::Tick || !pellory::is_hit(part.result)) continue;
        // Open at the last frame and closed at this one, so as time moves on a tick pulses in one
        // frame only.
        if (!(part.time > last_frame_time && part.time <= t)) continue;
        // Pulses only a circle that has reached at least 98% of its resting 2.4, so that the pulse
        // doesn't cut its opening short.
        if (a.follow_scale >= 2.352) a.tick_pulse = {t, a.follow_scale, 2.592, static_cast<std::uint8_t>(Easing::QuintOut)};
        if (skin_folder && a.legacy_follow_scale >= 2.0) a.legacy_scale_tween = tween_of(t, t + 200, 2.2, 2.0, Easing::Linear);
    }
    if (a.was_tracking && !tracking) {
        // Losing the slider midway bursts the circle outwards to 2.88; at the end it shrinks
        // towards 1 instead. Both fade within 150 ms.
        const bool before_end = t < s.end_time;
        a.scale_tween = tween_of(t, before_end ? t + 150 : t + 300, a.follow_scale, before_end ? 2.88 : 1.0,
                                 Easing::QuintOut);
        a.alpha_tween = tween_of(t, t + 150, a.follow_alpha, 0.0, Easing::QuintOut);
    }
    if (tracking && !a.was_tracking) {
        // An invisible circle opens from 1; one still fading out is caught at its current scale,
        // so that regaining the slider shows no jump.
        const double from = std::abs(a.follow_alpha) < 0.001 ? 1.0 : a.follow_scale;
        const double t0 = nan_max(t, s.start_time);
        a.scale_tween = tween_of(t0, t0 + 300, from, 2.4, Easing::QuintOut);
        a.alpha_tween = tween_of(t0, t0 + 300, a.follow_alpha, 1.0, Easing::QuintOut);
        if (skin_folder) {
            // Late tracking gets shorter tweens: with 100 ms left, the scale takes 100 ms instead
            // of 180 and the alpha its full 60.
            const double remaining = nan_max(s.end_time - t, 0.0);
            a.legacy_follow_scale = 1.0;
            a.legacy_scale_tween = tween_of(t0, t0 + nan_min(remaining, 180.0), 1.0, 2.0, Easing::EaseOut);
            a.legacy_alpha_tween = tween_of(t0, t0 + nan_min(remaining, 60.0), 0.0, 1.0, Easing::Linear);
            a.end_handled = false;
        }
    }
    // end_handled lets this run once; without it the tweens would restart from the current values
    // every frame after the end. Starting to track again clears it.
    if (skin_folder && t >= s.end_time && !a.end_handled) {
        a.end_handled = true;
        if (pellory::is_hit(s.judgement.result)) {
            a.legacy_scale_tween = tween_of(t, t + 200, a.legacy_follow_scale, 1.6, Easing::EaseOut);
            a.legacy_alpha_tween = tween_of(t, t + 200, a.legacy_follow_alpha, 0.0, Easing::EaseIn);
        } else {
            a.legacy_scale_tween = tween_of(t, t + 100, a.legacy_follow_scale, 4.0, Easing::Linear);
            a.legacy_alpha_tween = tween_of(t, t + 100, a.legacy_follow_alpha, 0.0, Easing::Linear);
        }
    }
    // Stored only after both comparisons above, which need the previous frame's value.
    a.was_tracking = tracking;
    apply(a.scale_tween, t, a.follow_scale);
    apply(a.alpha_tween, t, a.follow_alpha);
    apply(a.legacy_scale_tween, t, a.legacy_follow_scale);
    apply(a.legacy_alpha_tween, t, a.legacy_follow_alpha);
    // Runs after the tweens because it overwrites follow_scale: 40 ms up to 2.592, 200 ms back to
    // 2.4, then it clears itself and leaves the scale to scale_tween again.
    if (a.tick_pulse.easing != no_easing) {
        const double t0 = a.tick_pulse.start;
        if (t < t0 + 40.0) {
            a.follow_scale = a.tick_pulse.from + ease(static_cast<Easing>(a.tick_pulse.easing), (t - t0) / 40.0) *
                                                     (a.tick_pulse.to - a.tick_pulse.from);
        } else if (t < t0 + 240.0) {
            a.follow_scale = 2.592 + (2.4 - 2.592) * quint_out((t - t0 - 40.0) / 200.0);
        } else {
            a.follow_scale = 2.4;
            a.tick_pulse.easing = no_easing;
        }
    }
}

// Slower balls hold each image longer. At 0.05 units per ms a frame lasts 3 × 16.67 = 50 ms; at
// 0.3 it would be 8.3 ms and is raised to 16.67. A zero length or zero span duration gives no
// usable speed and takes the fallback, so the result is never 0.
double ball_frame_duration(const GameObject& s) {
    const double speed = s.path_length / span_duration(s);
    if (!(speed > 0) || !std::isfinite(speed)) return frame_60fps;
    return nan_max(0.15 / speed * frame_60fps, frame_60fps);
}

void draw_slider(FrameContext& frame, const GameObject& s) {
    const double t = frame.t;
    const double alpha = slider_alpha(s, t);
    if (!(alpha > min_visible_alpha)) return;
    Scene& scene = frame.scene;
    SliderAnim& anim = scene.slider_anims[s.index];
    // A slider with no entry in slider_states counts as not tracked.
    const bool tracking = s.index < frame.slider_states.size() && frame.slider_states[s.index] != 0;
    update_slider_anim(anim, s, t, scene.last_frame_time, tracking, scene.skin_cache.has_value());

    const PathRange range = body_range(s, t, scene.snaking_in, scene.snaking_out);
    // An empty range draws nothing even where the path gives back two equal points.
    std::vector<Vec2> path;
    if (range.to > range.from) path = finite_sub_path(s, range.from, range.to);
    // The calls run from the body up to the ball, which is the order they enter the batch. Ticks
    // and arrows get no alpha here because they compute their own.
    draw_body(frame, s, path, alpha * body_alpha_factor(s, t, scene.hidden));
    draw_ticks(frame, s);
    draw_arrows(frame, s, anim, path);
    draw_head(frame, s, alpha);
    draw_ball(frame, s, anim, alpha);
}

} // namespace quillon::scene
