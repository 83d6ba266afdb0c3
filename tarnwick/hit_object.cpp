/*
 * Turns the split fields of one hit object line into a circle, slider or spinner. The reader
 * carries state from line to line: the difficulty points so far, whether the last object was a
 * spinner, and a count of slides over all sliders. Lines must therefore come in file order, with
 * each difficulty point added before the objects it applies to. For a slider, the curve text is
 * broken into typed segments, these are settled and split into control points, and SliderPath
 * builds the path from them.
 */
#include "tarnwick/hit_object.hpp"

#include "tarnwick/limits.hpp"
#include "tarnwick/osu_text.hpp"
#include "tarnwick/text.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

namespace tarnwick {
namespace {

constexpr float coordinate_limit = 131072.0f;
constexpr std::int32_t lazer_version = 128;  // from here on coordinates keep fractions

// max(v, 0) where a NaN gives 0.
double at_least_zero(double v) { return v > 0.0 ? v : 0.0; }

float read_coordinate(std::string_view text, std::int32_t format_version) {
    float v = read_f32(text);
    if (v < -coordinate_limit) v = -coordinate_limit;
    if (v > coordinate_limit) v = coordinate_limit;
    // Truncation goes towards zero, so 12.9 gives 12 and -12.9 gives -12. A NaN slips through both
    // limits above and is only replaced here; later versions keep it.
    if (format_version < lazer_version) v = std::isnan(v) ? 0.0f : std::trunc(v);
    return v;
}

lumo::Error line_error(std::string_view what) {
    return lumo::Error(fmt::format("malformed hit object line: {}", what));
}

// The token must not be empty, since its first character is read. Only that letter counts, except
// that a whole number after B is a degree, as in B3. Null means that the token is to be read as a
// point.
std::optional<PathType> curve_type(std::string_view token) {
    switch (token.front()) {
    case 'B': {
        if (const auto degree = parse_i32(token.substr(1)); degree && token.size() > 1) {
            return PathType{SplineType::BSplineWithDegree, *degree};
        }
        return PathType{SplineType::BSpline, std::nullopt};
    }
    case 'C': return PathType{SplineType::Catmull, std::nullopt};
    case 'L': return PathType{SplineType::Linear, std::nullopt};
    case 'P': return PathType{SplineType::PerfectCurve, std::nullopt};
    default: return std::nullopt;
    }
}

// The P curves that old editors wrote through points that are not an arc become what osu!
// drew for them: a Bezier when the count is not three, a line when the points are collinear.
SplineType settle_perfect_curve(std::span<const Vec2> p, const Vec2* next, std::int32_t format_version) {
    // The first point of the following segment also ends this one, so it counts towards the three.
    const std::size_t count = p.size() + (next ? 1 : 0);
    if (format_version >= lazer_version) {
        return count > 3 ? SplineType::BSpline : SplineType::PerfectCurve;
    }
    if (count != 3) return SplineType::BSpline;
    const Vec2 q = next ? *next : p[2];
    // This is zero when the three points lie on a line: (0,0), (50,50), (100,100) give 50 * 100 -
    // 50 * 100 = 0. With (100,0) as the last point it is 5000, and the arc stays.
    const float cross = (p[1].y - p[0].y) * (q.x - p[0].x) - (p[1].x - p[0].x) * (q.y - p[0].y);
    return std::abs(static_cast<double>(cross)) <= 1e-7 ? SplineType::Linear : SplineType::PerfectCurve;
}

// Emits one segment's control points, splitting it where two consecutive points coincide.
void emit_segment(std::span<const Vec2> p, PathType type, std::int32_t format_version,
                  std::vector<PathControlPoint>& out) {
    const bool legacy_catmull =
        type.kind == SplineType::Catmull && !type.degree && format_version < lazer_version;
    // Must be at least 1, or n - 1 below would wrap around. read_curve ensures it by refusing
    // empty segments.
    const std::size_t n = p.size();
    const auto emit_run = [&](std::size_t first, std::size_t last, bool typed_end) {
        if (first > last) return;
        for (std::size_t k = first; k <= last; ++k) {
            const bool typed = k == 0 || (k == last && typed_end);
            out.push_back({typed ? std::optional(type) : std::nullopt, p[k]});
        }
    };
    std::size_t run_start = 0;
    for (std::size_t j = 1; j < n; ++j) {
        // The second point of a pair is left out: A, B, B, C gives A and B typed and C plain. A
        // pair at the very end does not split, so A, B, B goes out whole. In an old Catmull curve
        // only a pair at the very start splits.
        if (!(p[j] == p[j - 1]) || j + 1 == n || (legacy_catmull && j >= 2)) continue;
        // When three points coincide, the second pair finds an empty run and emits nothing.
        emit_run(run_start, j - 1, true);
        run_start = j + 1;
    }
    emit_run(run_start, n - 1, false);
}

} // namespace

void HitObjectReader::add_difficulty_point(const DifficultyPoint& point) {
    if (!points_.empty()) {
        // Keeps the running maximum from the second point on: times 0, 1000, 500, 2000 give 1000,
        // 1000, 2000. A NaN is carried into all later entries by hand, because std::max can lose
        // it.
        const double before = stop_times_.empty() ? -INFINITY : stop_times_.back();
        const bool nan = std::isnan(before) || std::isnan(point.time);
        stop_times_.push_back(nan ? NAN : std::max(before, point.time));
    }
    points_.push_back(point);
}

double HitObjectReader::velocity_at(double time) const {
    if (points_.empty() || time < points_.front().time) return 1.0;
    // The scan walks on while the time is at or after each point's; it stops at the first point
    // that is later (or NaN). stop_times_[i] covers points 1..i+1, so "not past" is monotone.
    const auto past = [&](double stop) { return time >= stop; };
    const auto it = std::partition_point(stop_times_.begin(), stop_times_.end(), past);
    const auto index = static_cast<std::size_t>(it - stop_times_.begin());
    // There is one stop time fewer than there are points, so the index stays in range. With point
    // times 0, 1000, 500, 2000, a time of 700 stays at the first point and 1500 reaches the third.
    return points_[index].slider_velocity;
}

lumo::Result<ParsedHitObject> HitObjectReader::read(std::span<const std::string_view> fields,
                                                    std::int32_t format_version) {
    if (fields.size() < 4) return std::unexpected(line_error("fewer than four fields"));
    ParsedHitObject object;
    object.position = {read_coordinate(fields[0], format_version), read_coordinate(fields[1], format_version)};
    object.start_time = read_float(fields[2]) + version_time_offset(format_version);
    // A set of bits: 1, 2 and 8 choose the kind, 4 starts a combo, and three bits from 16 up hold
    // the combo offset. So 37 = 32 + 4 + 1 is a circle with a new combo and offset 2. If several
    // kinds are set, the first one tested wins.
    const std::int32_t type = read_int(fields[3]);

    bool spinner = false;
    if (type & 1) {
        object.kind = ParsedCircle{};
    } else if (type & 2) {
        auto slider = read_slider(fields, object.position, format_version);
        if (!slider) return std::unexpected(std::move(slider.error()));
        object.kind = std::move(*slider);
    } else if (type & 8) {
        if (fields.size() < 6) return std::unexpected(line_error("spinner without an end time"));
        const double end = read_float(fields[5]) + version_time_offset(format_version);
        // A spinner cannot end before it starts: with a start of 1000 and an end of 800 it ends at
        // 1000.
        object.kind = ParsedSpinner{object.start_time + at_least_zero(end - object.start_time)};
        spinner = true;
    } else {
        return lumo::fail(fmt::format("unknown hit object type: {}", fields[3]));
    }

    // The first object and one right after a spinner start a combo whatever their bits say.
    object.new_combo = !any_read_ || previous_was_spinner_ || (type & 4) != 0;
    object.combo_offset = static_cast<std::uint8_t>((type >> 4) & 7);
    object.slider_velocity = velocity_at(object.start_time);
    any_read_ = true;
    previous_was_spinner_ = spinner;
    return object;
}

lumo::Result<ParsedSlider> HitObjectReader::read_slider(std::span<const std::string_view> fields,
                                                        Vec2 head, std::int32_t format_version) {
    if (fields.size() < 7) return std::unexpected(line_error("slider without a slide count"));
    const std::int32_t slides = read_int(fields[6]);
    if (slides > max_slides) return lumo::fail("Repeat count is way too high");
    // Each slider counts for at least one, so a zero or negative count cannot lower the sum.
    total_slides_ += static_cast<std::uint64_t>(std::max(slides, 1));
    if (total_slides_ > max_total_slides) return lumo::fail("the sliders of this beatmap repeat too often in all");
    ParsedSlider slider;
    // Slides are passes along the path, so 1 means no repeat and 3 means two.
    slider.repeat_count = slides >= 2 ? static_cast<std::uint32_t>(slides - 1) : 0;

    std::optional<double> expected;
    // A length that is missing, zero, negative or NaN leaves the expected length unset.
    if (fields.size() >= 8) {
        const double length = at_least_zero(read_float(fields[7]));
        if (length != 0.0) expected = length;
    }

    auto control_points = read_curve(fields[5], head, format_version);
    if (!control_points) return std::unexpected(std::move(control_points.error()));
    auto path = SliderPath::build(std::move(*control_points), expected, true, budget_);
    if (!path) return std::unexpected(std::move(path.error()));
    slider.path = std::move(*path);
    // A path of practically no length keeps no repeats, whatever the line asked for.
    if (std::abs(slider.path.distance()) <= 1e-7) slider.repeat_count = 0;
    return slider;
}

lumo::Result<std::vector<PathControlPoint>> HitObjectReader::read_curve(std::string_view curve,
                                                                        Vec2 head,
                                                                        std::int32_t format_version) {
    split(curve, '|', tokens_);
    auto& points = curve_points_;
    auto& segments = curve_segments_;
    // These lists are members reused from slider to slider, so leftovers must go first.
    points.clear();
    segments.clear();
    for (const auto token : tokens_) {
        if (!token.empty()) {
            if (const auto type = curve_type(token)) {
                // Two types in a row would leave an empty segment. The first segment is exempt
                // because it already holds the head.
                if (!segments.empty() && segments.back().start == points.size() && segments.size() > 1) {
                    return std::unexpected(line_error("curve type without points"));
                }
                // The first segment always begins at the slider's head.
                if (segments.empty()) points.push_back({});
                // The first segment starts at 0 to take in the head just added; later ones start
                // at the next point to be read.
                segments.push_back({*type, segments.empty() ? 0 : points.size()});
                continue;
            }
        }
        std::array<std::string_view, 2> coordinates;
        if (split_first(token, ':', coordinates) < 2) return std::unexpected(line_error("curve point without a colon"));
        // Points before the first curve type belong to no segment.
        if (segments.empty()) continue;
        const Vec2 p{read_coordinate(coordinates[0], format_version),
                     read_coordinate(coordinates[1], format_version)};
        // Points are relative to the head, which is why the head itself is stored as zero.
        points.push_back(p - head);
    }
    // The loop checks a segment only when another type follows, so the last one is checked here.
    if (segments.size() > 1 && segments.back().start == points.size()) {
        return std::unexpected(line_error("curve type without points"));
    }

    std::vector<PathControlPoint> out;
    out.reserve(points.size());
    for (std::size_t k = 0; k < segments.size(); ++k) {
        const std::size_t begin = segments[k].start;
        const std::size_t end = k + 1 < segments.size() ? segments[k + 1].start : points.size();
        const auto p = std::span<const Vec2>(points).subspan(begin, end - begin);
        // Lent to the arc test only; the point is emitted with its own segment.
        const Vec2* next = end < points.size() ? &points[end] : nullptr;
        PathType type = segments[k].type;
        if (type.kind == SplineType::PerfectCurve) type.kind = settle_perfect_curve(p, next, format_version);
        emit_segment(p, type, format_version, out);
    }
    return out;
}

} // namespace tarnwick
