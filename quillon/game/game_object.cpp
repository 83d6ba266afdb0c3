// Slider geometry on the stored polyline. Lengths are summed in f32, segment by segment, so that
// the ball, the snaking body and the panning agree on where a progress value lies.

#include "quillon/game/game_object.hpp"

#include <algorithm>
#include <cmath>

namespace quillon {
namespace {

float segment_length(Vec2 a, Vec2 b) {
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    return std::sqrt(dx * dx + dy * dy);
}

float polyline_length(const std::vector<Vec2>& points) {
    float length = 0.0f;
    for (std::size_t i = 1; i < points.size(); ++i) length += segment_length(points[i - 1], points[i]);
    return length;
}

Vec2 lerp(Vec2 a, Vec2 b, float u) { return a + (b - a) * u; }

} // namespace

// Walks the segments until the running length reaches the target, then interpolates within that
// segment. With points (0,0), (10,0), (10,30) the length is 40, so p = 0.5 gives target 20; the
// second segment starts at 10 and is 30 long, u is 1/3, and the answer is (10,10) plus `position`.
Vec2 GameObject::slider_position_at(double p) const {
    if (path_points.empty()) return position;
    const float target = polyline_length(path_points) * static_cast<float>(std::clamp(p, 0.0, 1.0));
    float acc = 0.0f;
    for (std::size_t i = 1; i < path_points.size(); ++i) {
        const float d = segment_length(path_points[i - 1], path_points[i]);
        if (acc + d >= target) {
            // A segment of almost no length answers with its start, which avoids dividing by zero.
            const float u = d > 1e-6f ? (target - acc) / d : 0.0f;
            return lerp(path_points[i - 1], path_points[i], u) + position;
        }
        acc += d;
    }
    // A single stored point never enters the loop and is answered here.
    return path_points.back() + position;
}

std::vector<Vec2> GameObject::slider_sub_path(double a, double b) const {
    std::vector<Vec2> out;
    if (path_points.size() < 2) return out;
    const float length = polyline_length(path_points);
    if (length <= 1e-6f) return out;
    a = std::clamp(a, 0.0, 1.0);
    b = std::clamp(b, 0.0, 1.0);
    const float lo = static_cast<float>(std::min(a, b)) * length;
    const float hi = static_cast<float>(std::max(a, b)) * length;

    auto fraction = [](float at, float acc, float d) { return d > 1e-6f ? std::clamp((at - acc) / d, 0.0f, 1.0f) : 0.0f; };

    float acc = 0.0f;
    std::size_t i = 1;
    for (; i < path_points.size(); ++i) {
        const float d = segment_length(path_points[i - 1], path_points[i]);
        if (lo <= acc + d) {
            out.push_back(lerp(path_points[i - 1], path_points[i], fraction(lo, acc, d)));
            break;
        }
        acc += d;
    }
    // Goes on from the segment that holds `lo`, with `acc` still at its start, because `hi` may
    // lie in the same segment.
    for (; i < path_points.size(); ++i) {
        const float d = segment_length(path_points[i - 1], path_points[i]);
        // Strict, so a `hi` equal to the full length falls through and the last stored point is
        // added exactly, without interpolation.
        if (hi < acc + d) {
            out.push_back(lerp(path_points[i - 1], path_points[i], fraction(hi, acc, d)));
            break;
        }
        out.push_back(path_points[i]);
        acc += d;
    }
    if (out.empty()) return out;
    if (out.size() == 1) out.push_back(out.front());

    // Points closer than this in both directions draw as one.
    constexpr float near = 0.05f;
    std::vector<Vec2> kept;
    kept.reserve(out.size());
    for (const Vec2 q : out) {
        // Compared with the last kept point, not the previous one, so tiny steps add up: at x = 0,
        // 0.02, 0.04, 0.06 the first and last stay.
        if (kept.empty() || std::abs(q.x - kept.back().x) >= near || std::abs(q.y - kept.back().y) >= near) {
            kept.push_back(q);
        }
    }
    // Equal progress values leave one point here; doubling it means a non-empty result has at
    // least two.
    if (kept.size() == 1) kept.push_back(kept.front());
    for (auto& q : kept) q = q + position;
    return kept;
}

} // namespace quillon
