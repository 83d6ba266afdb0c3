#include "tarnwick/path.hpp"

#include "platform/sys/num.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tarnwick {
namespace {

constexpr float bezier_flatness = 0.25f;                     // squared second difference
constexpr double arc_tolerance = static_cast<double>(0.1f);  // the f32 tolerance, widened
constexpr float arc_pieces_per_pixel = 0.125f;                 // osu!stable's arcs: a piece per 8 px
constexpr std::size_t catmull_points_per_span = 100;
constexpr int catmull_steps = 50;
constexpr float catmull_straight_limit = 6.0f;

const char* const budget_error = "slider paths of this beatmap are too complex";

} // namespace

// Buffers one thread reuses from path to path: a beatmap builds thousands of short paths, and
// allocating these afresh for each one cost more than the geometry. Each computation clears what
// it uses; none calls another that uses the same buffer.
struct PathScratch {
    std::vector<Vec2> vertices;      // the control points of the path being built
    std::vector<Vec2> path;          // its points so far
    std::vector<Vec2> approximated;  // the points of one segment
    std::vector<Vec2> reduced;       // a Catmull segment after reduction
    std::vector<Vec2> knots;         // knot insertion's working points
    std::vector<Vec2> polygons;      // the Bezier polygons of a B-spline
    std::vector<Vec2> stack;         // Bezier polygons still to flatten
    std::vector<Vec2> joined;        // both halves of a flat polygon

    // A hostile path can grow a buffer to many megabytes; it is not kept for the thread's life.
    void release_large() {
        constexpr std::size_t kept = std::size_t{1} << 16;
        for (auto* buffer : {&vertices, &path, &approximated, &reduced, &knots, &polygons, &stack, &joined}) {
            if (buffer->capacity() > kept) std::vector<Vec2>().swap(*buffer);
        }
    }
};

namespace {

PathScratch& thread_scratch() {
    thread_local PathScratch scratch;
    return scratch;
}

// Step length as the path measures it: f32 differences, squares and root, widened afterwards.
double step_length(Vec2 a, Vec2 b) { return static_cast<double>(distance(a, b)); }

// Arc point count for a tolerance, as an unsigned count that saturates (NaN and negatives give 0).
std::uint32_t arc_point_count(const CircularArcProperties& arc) {
    const double radius = static_cast<double>(arc.radius);
    return lumo::saturating_cast<std::uint32_t>(
        std::ceil(arc.theta_range / (2.0 * std::acos(1.0 - arc_tolerance / radius))));
}

bool tiny_arc(const CircularArcProperties& arc) {
    return 2.0 * static_cast<double>(arc.radius) <= arc_tolerance;
}

// The helpers below take a polygon as a span whose extent is either dynamic or fixed at compile
// time; with a fixed one their loops over the points unroll (see flatten).

// De Casteljau split at t = 0.5 in place: `polygon` becomes its right half and `left` gets the
// left half. The split's working points end up as the right half, so it needs no copy of them.
template <std::size_t Extent>
void subdivide_in_place(std::span<Vec2, Extent> polygon, std::span<Vec2, Extent> left) {
    const std::size_t m = polygon.size();
    for (std::size_t i = 0; i < m; ++i) {
        left[i] = polygon[0];
        for (std::size_t j = 0; j + i + 1 < m; ++j) polygon[j] = (polygon[j] + polygon[j + 1]) * 0.5f;
    }
}

template <std::size_t Extent>
bool is_flat(std::span<Vec2, Extent> c) {
    for (std::size_t k = 1; k + 1 < c.size(); ++k) {
        // A NaN length compares false and so counts as flat: NaN curves end at once.
        if ((c[k - 1] - c[k] * 2.0f + c[k + 1]).length_squared() > bezier_flatness) return false;
    }
    return true;
}

// Emits the flattened points of one flat Bezier polygon (all but its end point); `joined` holds
// both its halves, 2m - 1 points. The polygon is used up: it is left as its right half.
template <std::size_t Extent>
void emit_flat(std::span<Vec2, Extent> c, std::vector<Vec2>& out, std::span<Vec2> joined) {
    const std::size_t m = c.size();
    out.push_back(c[0]);
    if (m < 3) return;  // a line has no inner points
    subdivide_in_place(c, std::span<Vec2, Extent>(joined.data(), m));
    for (std::size_t i = 1; i < m; ++i) joined[m - 1 + i] = c[i];
    for (std::size_t k = 1; k + 1 < m; ++k) {
        out.push_back((joined[2 * k - 1] + joined[2 * k] * 2.0f + joined[2 * k + 1]) * 0.25f);
    }
}

// Depth-first flattening of the polygons of `m` points kept end to end on `stack`, the next one
// on top: a polygon that is not flat yet is replaced by its right half with the left half above
// it. False once the budget is spent.
template <std::size_t Extent>
bool flatten(std::vector<Vec2>& stack, std::size_t m, PathBudget& budget, std::vector<Vec2>& out,
             std::span<Vec2> joined) {
    const auto polygon_at = [&](std::size_t at) { return std::span<Vec2, Extent>(stack.data() + at, m); };
    const std::uint64_t node_work = static_cast<std::uint64_t>(m) * m;
    // `used` counts the points on the stack; the vector itself only grows.
    std::size_t used = stack.size();
    while (used > 0) {
        if (!budget.take(budget.work, node_work)) return false;
        const std::size_t top = used - m;
        if (is_flat(polygon_at(top))) {
            if (!budget.take(budget.points, m)) return false;
            emit_flat(polygon_at(top), out, joined);
            used = top;
            continue;
        }
        used = top + 2 * m;
        if (stack.size() < used) stack.resize(std::max(used, 2 * stack.size()));
        subdivide_in_place(polygon_at(top), polygon_at(top + m));
    }
    return true;
}

// Splits a B-spline into Bezier polygons of `degree` + 1 points each (Boehm knot insertion),
// stored one after another in `polygons`; `p` is working space.
void bspline_to_beziers(std::span<const Vec2> input, std::size_t degree, std::vector<Vec2>& p,
                        std::vector<Vec2>& polygons) {
    const std::size_t point_count = input.size() - 1;
    polygons.clear();
    if (degree == point_count) {
        polygons.assign(input.begin(), input.end());
        return;
    }
    p.assign(input.begin(), input.end());
    polygons.reserve((point_count - degree + 1) * (degree + 1));
    for (std::size_t i = 0; i < point_count - degree; ++i) {
        const std::size_t first = polygons.size();
        polygons.resize(first + degree + 1);
        Vec2* polygon = polygons.data() + first;
        polygon[0] = p[i];
        for (std::size_t j = 0; j + 1 < degree; ++j) {
            polygon[j + 1] = p[i + 1];
            for (std::size_t k = 1; k < degree - j; ++k) {
                const auto l = static_cast<float>(std::min(k, point_count - degree - i));
                p[i + k] = (p[i + k] * l + p[i + k + 1]) / (l + 1.0f);
            }
        }
        polygon[degree] = p[i + 1];
    }
    polygons.insert(polygons.end(), p.begin() + static_cast<std::ptrdiff_t>(point_count - degree), p.end());
}

Vec2 catmull_point(Vec2 u0, Vec2 u1, Vec2 u2, Vec2 u3, float t) {
    const float t2 = t * t;
    const float t3 = t * t2;
    const auto axis = [&](float a, float b, float c, float d) {
        return 0.5f * (2.0f * b + (-a + c) * t + (2.0f * a - 5.0f * b + 4.0f * c - d) * t2 +
                       (-a + 3.0f * b - 3.0f * c + d) * t3);
    };
    return {axis(u0.x, u1.x, u2.x, u3.x), axis(u0.y, u1.y, u2.y, u3.y)};
}

// Drops Catmull points that lie on nearly straight runs, keeping the rest in `out`; adds the
// removed length (the run's arc length minus its chord) to `removed`.
void reduce_catmull(std::span<const Vec2> q, std::vector<Vec2>& out, double& removed) {
    out.clear();
    out.reserve(q.size());
    std::optional<std::size_t> run_start;
    double run_length = 0.0;
    for (std::size_t i = 0; i < q.size(); ++i) {
        if (!run_start) {
            out.push_back(q[i]);
            run_start = i;
            run_length = 0.0;
            continue;
        }
        run_length += step_length(q[i - 1], q[i]);
        const float straight = distance(q[*run_start], q[i]);
        if (straight > catmull_straight_limit || (i + 1) % catmull_points_per_span == 0 ||
            i + 1 == q.size()) {
            out.push_back(q[i]);
            removed += run_length - static_cast<double>(straight);
            run_start.reset();
        }
    }
}

} // namespace

bool PathBudget::take(std::uint64_t& pool, std::uint64_t n) {
    if (exhausted || n > pool) {
        exhausted = true;
        return false;
    }
    pool -= n;
    return true;
}

CircularArcProperties circular_arc_properties(Vec2 a, Vec2 b, Vec2 c) {
    CircularArcProperties arc;
    const float turn_a = (c.x - a.x) * (b.y - a.y);
    const float turn_b = (b.x - a.x) * (c.y - a.y);
    if (std::abs(static_cast<double>(turn_a - turn_b)) <= 1e-7) return arc;
    const float d = 2.0f * (a.x * (b.y - c.y) + b.x * (c.y - a.y) + c.x * (a.y - b.y));
    const float a2 = a.length_squared();
    const float b2 = b.length_squared();
    const float c2 = c.length_squared();
    arc.centre = {(a2 * (b.y - c.y) + b2 * (c.y - a.y) + c2 * (a.y - b.y)) / d,
                  (a2 * (c.x - b.x) + b2 * (a.x - c.x) + c2 * (b.x - a.x)) / d};
    const Vec2 da = a - arc.centre;
    const Vec2 dc = c - arc.centre;
    arc.theta_start = static_cast<double>(std::atan2(da.y, da.x));
    double end = static_cast<double>(std::atan2(dc.y, dc.x));
    while (end < arc.theta_start) end += 2.0 * std::numbers::pi;
    arc.theta_range = end - arc.theta_start;
    if (turn_a > turn_b) {
        arc.direction = -1.0;
        arc.theta_range = 2.0 * std::numbers::pi - arc.theta_range;
    }
    arc.radius = da.length();
    arc.valid = true;
    return arc;
}

namespace {

// osu!stable's arc: as many pieces as whole 8 px fit in its length (at least one), from the
// first control point to the last, the points between on the circle.
void arc_in_pieces(std::span<const Vec2> points, const CircularArcProperties& arc, PathBudget& budget,
                   std::vector<Vec2>& out) {
    out.clear();
    const double length = std::abs(arc.theta_range * static_cast<double>(arc.radius));
    const std::uint32_t pieces =
        std::max<std::uint32_t>(1, lumo::saturating_cast<std::uint32_t>(static_cast<float>(length) * arc_pieces_per_pixel));
    if (!budget.take(budget.points, std::uint64_t{pieces} + 1)) return;
    out.reserve(pieces + 1);
    out.push_back(points[0]);
    for (std::uint32_t i = 1; i < pieces; ++i) {
        const double theta =
            arc.theta_start + (static_cast<double>(i) / static_cast<double>(pieces)) * arc.direction * arc.theta_range;
        const Vec2 unit{static_cast<float>(std::cos(theta)), static_cast<float>(std::sin(theta))};
        out.push_back(unit * arc.radius + arc.centre);
    }
    out.push_back(points[2]);
}

// The arc through three points whose properties are valid.
void valid_arc(std::span<const Vec2> points, const CircularArcProperties& arc, PathBudget& budget,
               ArcFlattening arcs, std::vector<Vec2>& out) {
    if (arcs == ArcFlattening::eight_pixel_pieces) return arc_in_pieces(points, arc, budget, out);
    out.clear();
    const std::uint32_t m = tiny_arc(arc) ? 2 : std::max<std::uint32_t>(2, arc_point_count(arc));
    if (!budget.take(budget.points, m)) return;
    out.reserve(m);
    for (std::uint32_t i = 0; i < m; ++i) {
        const double theta = arc.theta_start + (static_cast<double>(i) / static_cast<double>(m - 1)) *
                                                   arc.direction * arc.theta_range;
        const Vec2 unit{static_cast<float>(std::cos(theta)), static_cast<float>(std::sin(theta))};
        out.push_back(unit * arc.radius + arc.centre);
    }
}

// The approximations below leave `out` empty once the budget is spent, as the public forms
// return an empty list.
void bspline_into(std::span<const Vec2> points, std::int32_t degree, PathBudget& budget, std::vector<Vec2>& out,
                  PathScratch& s) {
    out.clear();
    const std::size_t n = points.size();
    if (n == 0) return;
    if (n == 1) {
        out.push_back(points[0]);
        return;
    }
    // A degree below 1 describes no curve; such segments are drawn as straight pieces.
    const auto d = static_cast<std::size_t>(
        std::max<std::int64_t>(1, std::min<std::int64_t>(degree, static_cast<std::int64_t>(n) - 1)));
    // Knot insertion costs about n·d² steps.
    if (!budget.take(budget.work, static_cast<std::uint64_t>(n) * d * d)) return;
    const std::size_t m = d + 1;

    // The polygons go on the stack last first, so that the first is flattened first.
    auto& polygons = s.polygons;
    auto& stack = s.stack;
    bspline_to_beziers(points, d, s.knots, polygons);
    stack.clear();
    stack.reserve(polygons.size() + 16 * m);
    for (std::size_t end = polygons.size(); end > 0; end -= m) {
        stack.insert(stack.end(), polygons.begin() + static_cast<std::ptrdiff_t>(end - m),
                     polygons.begin() + static_cast<std::ptrdiff_t>(end));
    }
    s.joined.resize(2 * m - 1);
    // Sliders are mostly curves of two to five points.
    bool flattened = false;
    switch (m) {
    case 2: flattened = flatten<2>(stack, m, budget, out, s.joined); break;
    case 3: flattened = flatten<3>(stack, m, budget, out, s.joined); break;
    case 4: flattened = flatten<4>(stack, m, budget, out, s.joined); break;
    case 5: flattened = flatten<5>(stack, m, budget, out, s.joined); break;
    default: flattened = flatten<std::dynamic_extent>(stack, m, budget, out, s.joined); break;
    }
    if (!flattened) return out.clear();
    out.push_back(points[n - 1]);
}

void catmull_into(std::span<const Vec2> x, PathBudget& budget, std::vector<Vec2>& out) {
    out.clear();
    if (x.size() < 2) return;
    const std::size_t spans = x.size() - 1;
    if (!budget.take(budget.points, static_cast<std::uint64_t>(spans) * catmull_points_per_span)) return;
    out.reserve(spans * catmull_points_per_span);
    for (std::size_t j = 0; j < spans; ++j) {
        const Vec2 u0 = j > 0 ? x[j - 1] : x[j];
        const Vec2 u1 = x[j];
        const Vec2 u2 = x[j + 1];
        const Vec2 u3 = j + 2 < x.size() ? x[j + 2] : u2 * 2.0f - u1;
        for (int k = 0; k < catmull_steps; ++k) {
            out.push_back(catmull_point(u0, u1, u2, u3, static_cast<float>(k) / catmull_steps));
            out.push_back(catmull_point(u0, u1, u2, u3, static_cast<float>(k + 1) / catmull_steps));
        }
    }
}

} // namespace

std::vector<Vec2> approximate_circular_arc(std::span<const Vec2> points, PathBudget& budget, ArcFlattening arcs) {
    const auto arc = points.size() == 3 ? circular_arc_properties(points[0], points[1], points[2])
                                        : CircularArcProperties{};
    std::vector<Vec2> out;
    if (!arc.valid) {
        PathScratch& s = thread_scratch();
        const auto degree = static_cast<std::int32_t>(std::min<std::size_t>(points.size(), INT32_MAX));
        bspline_into(points, degree, budget, out, s);
        s.release_large();
        return out;
    }
    valid_arc(points, arc, budget, arcs, out);
    return out;
}

std::vector<Vec2> approximate_bspline(std::span<const Vec2> points, std::int32_t degree,
                                      PathBudget& budget) {
    std::vector<Vec2> out;
    PathScratch& s = thread_scratch();
    bspline_into(points, degree, budget, out, s);
    s.release_large();
    return out;
}

std::vector<Vec2> approximate_catmull(std::span<const Vec2> x, PathBudget& budget) {
    std::vector<Vec2> out;
    catmull_into(x, budget, out);
    return out;
}

void bezier_subdivide(std::span<const Vec2> control, std::span<Vec2> left, std::span<Vec2> right) {
    std::copy(control.begin(), control.end(), right.begin());
    subdivide_in_place(right.first(control.size()), left.first(control.size()));
}

SliderPath::SliderPath() {
    static const auto empty = std::make_shared<const Data>();
    data_ = empty;
}

lumo::Result<SliderPath> SliderPath::build(std::vector<PathControlPoint> control_points,
                                           std::optional<double> expected_distance,
                                           bool optimise_catmull, PathBudget& budget, ArcFlattening arcs) {
    auto data = std::make_shared<Data>();
    data->control_points = std::move(control_points);
    data->expected_distance = expected_distance;
    data->optimise_catmull = optimise_catmull;
    data->arcs = arcs;
    if (!ensure_valid(*data, budget)) return lumo::fail(budget_error);
    SliderPath path;
    path.data_ = std::move(data);
    return path;
}

lumo::Result<SliderPath> SliderPath::build(std::vector<PathControlPoint> control_points,
                                           std::optional<double> expected_distance,
                                           bool optimise_catmull, ArcFlattening arcs) {
    PathBudget budget;
    return build(std::move(control_points), expected_distance, optimise_catmull, budget, arcs);
}

bool SliderPath::ensure_valid(Data& data, PathBudget& budget) {
    PathScratch& s = thread_scratch();
    const bool valid = compute(data, budget, s);
    s.release_large();
    return valid;
}

bool SliderPath::compute(Data& data, PathBudget& budget, PathScratch& s) {
    data.optimised_length = 0.0;
    auto& vertices = s.vertices;
    vertices.clear();
    vertices.reserve(data.control_points.size());
    for (const auto& p : data.control_points) vertices.push_back(p.position);

    s.path.clear();
    std::size_t start = 0;
    for (std::size_t i = 0; i < data.control_points.size(); ++i) {
        if (!data.control_points[i].type && i + 1 != data.control_points.size()) continue;
        const PathType type = data.control_points[start].type.value_or(PathType{});
        const auto segment = std::span<const Vec2>(vertices).subspan(start, i - start + 1);
        if (!append_segment(data, segment, type, budget, s)) return false;
        start = i;
    }
    data.calculated_path.assign(s.path.begin(), s.path.end());

    // The running sum stays in a register and each entry is written in place: the steps' square
    // roots then overlap instead of waiting on a store and a reload of the sum.
    const std::size_t n = data.calculated_path.size();
    const Vec2* points = data.calculated_path.data();
    data.cumulative_length.reserve(std::max<std::size_t>(1, n) + 1);
    data.cumulative_length.resize(std::max<std::size_t>(1, n));
    double* cumulative = data.cumulative_length.data();
    double length = data.optimised_length;
    cumulative[0] = 0.0;
    for (std::size_t j = 1; j < n; ++j) {
        length += step_length(points[j - 1], points[j]);
        cumulative[j] = length;
    }
    data.calculated_length = length;
    apply_expected_distance(data);
    return true;
}

bool SliderPath::append_segment(Data& data, std::span<const Vec2> points, PathType type, PathBudget& budget,
                                PathScratch& s) {
    if (points.size() == 1) {
        s.path.push_back(points[0]);
        return true;
    }
    const auto degree = type.degree.value_or(
        static_cast<std::int32_t>(std::min<std::size_t>(points.size(), INT32_MAX)));
    std::span<const Vec2> approximated;
    switch (type.kind) {
    case SplineType::Linear:
        approximated = points;
        break;
    case SplineType::Catmull:
        catmull_into(points, budget, s.approximated);
        approximated = s.approximated;
        if (data.optimise_catmull) {
            reduce_catmull(s.approximated, s.reduced, data.optimised_length);
            approximated = s.reduced;
        }
        break;
    case SplineType::PerfectCurve: {
        s.approximated.clear();
        if (points.size() == 3) {
            const auto arc = circular_arc_properties(points[0], points[1], points[2]);
            if (arc.valid && (tiny_arc(arc) || arc_point_count(arc) <= 999)) {
                valid_arc(points, arc, budget, data.arcs, s.approximated);
            }
        }
        if (s.approximated.empty() && !budget.exhausted) bspline_into(points, degree, budget, s.approximated, s);
        approximated = s.approximated;
        break;
    }
    case SplineType::BSpline:
    case SplineType::BSplineWithDegree:
    default:
        bspline_into(points, degree, budget, s.approximated, s);
        approximated = s.approximated;
        break;
    }
    if (budget.exhausted) return false;
    if (!budget.take(budget.points, approximated.size())) return false;

    auto first = approximated.begin();
    if (first != approximated.end() && !s.path.empty() && s.path.back() == *first) ++first;
    s.path.insert(s.path.end(), first, approximated.end());
    return true;
}

void SliderPath::apply_expected_distance(Data& data) {
    if (!data.expected_distance || *data.expected_distance == data.calculated_length || data.calculated_path.empty()) {
        return;
    }
    const double expected = *data.expected_distance;
    auto& path = data.calculated_path;
    auto& cumulative = data.cumulative_length;
    if (path.size() >= 2 && path[path.size() - 1] == path[path.size() - 2] &&
        expected > data.calculated_length) {
        cumulative.push_back(data.calculated_length);
        return;
    }
    cumulative.pop_back();
    std::size_t end = path.size() - 1;
    if (data.calculated_length > expected) {
        while (!cumulative.empty() && cumulative.back() >= expected) {
            cumulative.pop_back();
            path.pop_back();
            --end;
        }
    }
    if (end == 0) {
        cumulative.push_back(0.0);
        return;
    }
    Vec2 dir = path[end] - path[end - 1];
    const float length = dir.length();
    dir = length == 0.0f ? Vec2{} : dir * (1.0f / length);
    path[end] = path[end - 1] + dir * static_cast<float>(expected - cumulative.back());
    cumulative.push_back(expected);
}

double SliderPath::distance() const {
    return data_->cumulative_length.empty() ? 0.0 : data_->cumulative_length.back();
}

Vec2 SliderPath::position_at(double progress) const {
    const double p = std::min(1.0, std::max(0.0, progress));
    if (data_->cumulative_length.empty()) return interpolate_vertices(0, 0.0);
    const double d = p * data_->cumulative_length.back();
    std::size_t index = lumo::total_upper_bound<double>(data_->cumulative_length, d);
    if (index > 0 && lumo::total_order_key(data_->cumulative_length[index - 1]) == lumo::total_order_key(d)) {
        --index;
    }
    return interpolate_vertices(index, d);
}

Vec2 SliderPath::interpolate_vertices(std::size_t i, double d) const {
    const auto& path = data_->calculated_path;
    if (path.empty()) return {};
    if (i == 0) return path.front();
    if (i >= path.size()) return path.back();
    // The cumulative list can be one entry short of the path only through a caller's index.
    if (i >= data_->cumulative_length.size()) return path.back();
    const Vec2 p0 = path[i - 1];
    const Vec2 p1 = path[i];
    const double d0 = data_->cumulative_length[i - 1];
    const double d1 = data_->cumulative_length[i];
    if (std::abs(d0 - d1) <= 1e-7) return p0;
    const auto w = static_cast<float>((d - d0) / (d1 - d0));
    return p0 + (p1 - p0) * w;
}

} // namespace tarnwick
