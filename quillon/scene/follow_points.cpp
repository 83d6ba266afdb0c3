/*
 * Turns neighbouring objects into lines of follow points and draws the points visible at the
 * frame's time. A cheap test on times rejects most work first, then the pair's geometry is built,
 * then the range of steps that could show is computed from the time, and each step in it is tested
 * exactly before it is drawn. The pair must have been accepted before its steps are asked for,
 * since they divide by its distance.
 */
#include "quillon/scene/follow_points.hpp"

#include "quillon/scene/drawers.hpp"
#include "quillon/scene/fade.hpp"
#include "quillon/scene/num.hpp"
#include "quillon/scene/scene.hpp"

#include <algorithm>
#include <numbers>

namespace quillon::scene {

namespace {

// `for_each_follow_point` in the header writes these two distances as plain numbers, so a change
// here must be made there too, or the step range and the walk disagree.
constexpr double first_step = 48.0;
constexpr double step = 32.0;

} // namespace

// The final test for finite times comes after the fields are filled, so `out` may be used only
// when the result is true.
bool follow_point_pair(const GameObject& a, const GameObject& b, FollowPointPair& out) {
    if (a.kind == ObjectKind::Spinner || b.kind == ObjectKind::Spinner || b.new_combo) return false;
    const Vec2 s = a.end_position, e = b.position;
    if (!finite(s) || !finite(e)) return false;
    const double dx = static_cast<double>(e.x) - s.x, dy = static_cast<double>(e.y) - s.y;
    const double d = std::sqrt(dx * dx + dy * dy);
    // The first point, 48 pixels along, must lie more than 32 short of the end: a gap of 80 gets
    // no points and one of 81 gets a single point.
    if (d < 64.0 || d - step <= first_step) return false;
    out.from = s;
    out.to = e;
    out.distance = d;
    out.angle_degrees = std::atan2(dy, dx) * 180.0 / std::numbers::pi;
    // A preempt of 450 ms or more gives the full 800 ms, and 225 ms gives 400.
    // `follow_points_span` repeats this formula and must match it, or visible points would be
    // skipped.
    out.pre = 800.0 * nan_min(a.preempt / 450.0, 1.0);
    out.fade = b.fade_in;
    out.a_end = a.end_time;
    out.span = b.start_time - a.end_time;
    return std::isfinite(out.pre) && std::isfinite(out.fade) && std::isfinite(out.a_end) && std::isfinite(out.span);
}

ShowSpan follow_points_span(const GameObject& a, const GameObject& b) {
    const double pre = 800.0 * nan_min(a.preempt / 450.0, 1.0);
    // The second object can start before the first one ends, so the two times are put in order
    // first.
    const double first = std::min(a.end_time, b.start_time), last = std::max(a.end_time, b.start_time);
    return {first - pre, last + b.fade_in};
}

bool follow_points_may_show(const GameObject& a, const GameObject& b, double t) {
    const ShowSpan span = follow_points_span(a, b);
    return !(t < span.from || t > span.until);
}

StepRange follow_point_steps(const FollowPointPair& pair, double t) {
    // Steps below this one are past the end of the line.
    const double last = std::ceil((pair.distance - step - first_step) / step);
    // A distance of 200 gives ceil(120 / 32) = 4 steps, at 48, 80, 112 and 144; the next, at 176,
    // is not below 168.
    const double count = std::clamp(last, 0.0, 1e15);
    if (!std::isfinite(t)) return {};
    // A point at dist shows while t_out = a_end + dist / d × span lies in [t − fade, t + pre].
    const double lo = t - pair.fade, hi = t + pair.pre;
    if (!(lo <= hi)) return {};
    // With no time between the objects all points share one moment, so they are visited together
    // or not at all; the rate below would be 0 and could not be divided by.
    if (pair.span == 0.0) {
        if (pair.a_end < lo || pair.a_end > hi) return {};
        return {0, static_cast<std::uint64_t>(count)};
    }
    const double rate = pair.span / pair.distance;  // ms of t_out per osu! pixel
    // Solves the moment for k. With distance 200, span 400, a_end 1000, pre 800, fade 400 and t =
    // 300, the rate is 2 and k1 = (100 / 2 - 48) / 32 = 0.0625. The slack then makes the range 0
    // to 3, of which only step 0, fading in from 296, passes the exact test.
    double k0 = ((lo - pair.a_end) / rate - first_step) / step;
    double k1 = ((hi - pair.a_end) / rate - first_step) / step;
    // A negative span makes the rate negative and turns the ends round.
    if (k0 > k1) std::swap(k0, k1);
    // One step of slack on each side for rounding; the walk tests each step exactly.
    const double first = std::clamp(std::floor(k0) - 1.0, 0.0, count);
    // Clamping to 0..count before the casts keeps both values within what the integer type can
    // hold.
    const double end = std::clamp(std::ceil(k1) + 2.0, 0.0, count);
    if (!(first < end)) return {};
    return {static_cast<std::uint64_t>(first), static_cast<std::uint64_t>(end)};
}

bool follow_point_at(const FollowPointPair& pair, double dist, double t, FollowPoint& out) {
    const double f = dist / pair.distance;
    const double t_out = pair.a_end + f * pair.span;
    const double t_in = t_out - pair.pre;
    if (!(t >= t_in && t <= t_out + pair.fade)) return false;
    const double a_in = fade_progress(t, t_in, pair.fade);
    const double a_out = t > t_out ? 1.0 - fade_progress(t, t_out, pair.fade) : 1.0;
    const double alpha = a_in * a_out;
    if (!(alpha > 0.003)) return false;
    // It slides the last tenth of the way into place while it grows in.
    const double x = fade_progress(t, t_in, pair.fade);
    const double q = x * (2.0 - x);
    // A point at f = 0.5 starts at 0.4 of the line. Halfway through the fade in, q is 0.75, so it
    // stands at 0.475 with a scale of 1.125.
    const double along = f - 0.1 + 0.1 * q;
    out.position = {static_cast<float>(pair.from.x + (static_cast<double>(pair.to.x) - pair.from.x) * along),
                    static_cast<float>(pair.from.y + (static_cast<double>(pair.to.y) - pair.from.y) * along)};
    out.scale = 1.5 - 0.5 * q;
    out.alpha = alpha;
    out.since_in = t - t_in;
    return true;
}

void draw_follow_points(FrameContext& frame) {
    if (!frame.objects_drawable) return;
    const auto& objects = frame.model.objects;
    if (objects.size() < 2) return;
    Scene& scene = frame.scene;
    const Placement& place = scene.placement;
    const TextureAtlas& atlas = frame.inputs.atlas;
    const skin::AnimatedTexture* image = nullptr;
    if (scene.skin_cache && scene.skin_cache->follow_point) image = &*scene.skin_cache->follow_point;

    const Colour bright1{252.0f / 255, 97.0f / 255, 143.0f / 255, 1}, bright2{187.0f / 255, 26.0f / 255, 65.0f / 255, 1};
    // Pair i leads from object i to object i + 1; only those of the frame's window can show.
    const IndexRange range = frame.follow_pairs_in_view;
    // The bound on i + 1 holds even if the window reaches to the last object, which has no
    // successor.
    for (std::size_t i = range.first; i < range.end && i + 1 < objects.size(); ++i) {
        if (!follow_points_may_show(objects[i], objects[i + 1], frame.t)) continue;
        FollowPointPair pair;
        if (!follow_point_pair(objects[i], objects[i + 1], pair)) continue;
        // Points take their size from the object they lead to.
        const float object_scale = objects[i + 1].scale;
        const double rad = pair.angle_degrees * std::numbers::pi / 180.0;
        const float cs = static_cast<float>(std::cos(rad)), sn = static_cast<float>(std::sin(rad));
        for_each_follow_point(pair, frame.t, [&](const FollowPoint& p) {
            const Point at = place.to_target(p.position);
            const float alpha = static_cast<float>(p.alpha);
            ++scene.counts.follow_points;
            if (image) {
                const skin::SkinTexture tex = image->frame_at(p.since_in);
                const float k = place.osu_scale * object_scale * static_cast<float>(p.scale) / tex.scale;
                frame.batch.sprite(atlas, AtlasKey::skin(tex.key), at,
                                   {static_cast<float>(tex.width) * k, static_cast<float>(tex.height) * k},
                                   static_cast<float>(pair.angle_degrees), {1, 1, 1, alpha}, false, 0, 0, 0, 1, 1);
                return;
            }
            // Two chevrons along the line: a dark one on the point, a bright one just ahead.
            const float u = object_scale * 12.8f * place.scale * static_cast<float>(p.scale);
            // ca is half the chevron's length along the line and cb half its width across it; the
            // two arms run from the back corners to a shared tip.
            const float ca = 0.3025f * 0.838671863f * u, cb = 0.5f * 0.838671863f * u;
            const Point along{cs, sn}, across{-sn, cs};
            auto chevron = [&](Point c, Colour one, Colour other) {
                const Point tip = c + along * ca;
                frame.batch.line(c - along * ca + across * cb, tip, 0.094f * u, one, other, true);
                frame.batch.line(c - along * ca - across * cb, tip, 0.094f * u, one, other, true);
            };
            // Darkens the colour to a fifth but keeps the point's alpha, so both chevrons fade
            // together.
            auto dim = [&](Colour c) { return Colour{0.2f * c.r, 0.2f * c.g, 0.2f * c.b, alpha}; };
            chevron(at, dim(bright1), dim(bright2));
            chevron(at + along * (0.5f * u), {bright1.r, bright1.g, bright1.b, alpha},
                    {bright2.r, bright2.g, bright2.b, alpha});
        });
    }
}

} // namespace quillon::scene
