#pragma once
// Slider path geometry: the control points of a slider turned into a polyline relative to the
// slider's head, cut or extended to the length the beatmap asks for. A path is computed once,
// when it is built, and never changes afterwards, so any number of threads may read it, and
// its copies share its points.

#include "platform/sys/error.hpp"
#include "tarnwick/vec2.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace tarnwick {

enum class SplineType : std::uint8_t {
    Catmull = 0,
    BSpline = 1,
    Linear = 2,
    PerfectCurve = 3,
    BSplineWithDegree = 4,
};

struct PathType {
    SplineType kind = SplineType::Linear;
    std::optional<std::int32_t> degree;

    friend bool operator==(const PathType&, const PathType&) = default;
};

// How a circular arc becomes points. osu!lazer keeps every chord within 0.1 px of the circle;
// osu!stable cuts the arc into pieces of 8 px of its length, and the star ratings it stores are
// worked out from those points.
enum class ArcFlattening : std::uint8_t { tolerance, eight_pixel_pieces };

struct PathControlPoint {
    std::optional<PathType> type;  // present where a segment starts
    Vec2 position;                 // relative to the slider's head

    friend bool operator==(const PathControlPoint&, const PathControlPoint&) = default;
};

struct CircularArcProperties {
    bool valid = false;
    double theta_start = 0.0;
    double theta_range = 0.0;
    double direction = 1.0;
    Vec2 centre;
    float radius = 0.0f;
};

// Work and memory that path computations may still spend. A file can ask for curves whose
// flattening never ends in practice (huge Bezier degrees, thousands of Catmull spans); every
// computation draws on a budget and stops once it is spent. The reader shares one budget among all
// the sliders of a beatmap.
struct PathBudget {
    std::uint64_t points = std::uint64_t{1} << 24;  // computed points, intermediate ones included
    std::uint64_t work = std::uint64_t{1} << 30;    // inner-loop steps of the approximations
    bool exhausted = false;

    // Takes `n` units from `pool`; false (and marks the budget spent) when too few are left.
    bool take(std::uint64_t& pool, std::uint64_t n);
};

// Buffers that path computations reuse from one path to the next (defined in path.cpp).
struct PathScratch;

class SliderPath {
public:
    // An empty path: no points, cumulative lengths [0], distance 0.
    SliderPath();
    // A copy shares the points; a path moved from keeps them too, as a copy would.
    SliderPath(const SliderPath&) = default;
    SliderPath& operator=(const SliderPath&) = default;
    SliderPath(SliderPath&& other) noexcept : data_(other.data_) {}
    SliderPath& operator=(SliderPath&& other) noexcept {
        data_ = other.data_;
        return *this;
    }

    // Builds and computes a path. Fails only when the budget runs out.
    static lumo::Result<SliderPath> build(std::vector<PathControlPoint> control_points,
                                          std::optional<double> expected_distance,
                                          bool optimise_catmull, PathBudget& budget,
                                          ArcFlattening arcs = ArcFlattening::tolerance);
    static lumo::Result<SliderPath> build(std::vector<PathControlPoint> control_points,
                                          std::optional<double> expected_distance,
                                          bool optimise_catmull = true,
                                          ArcFlattening arcs = ArcFlattening::tolerance);

    const std::vector<PathControlPoint>& control_points() const { return data_->control_points; }
    std::optional<double> expected_distance() const { return data_->expected_distance; }
    bool optimise_catmull() const { return data_->optimise_catmull; }
    ArcFlattening arc_flattening() const { return data_->arcs; }

    const std::vector<Vec2>& calculated_path() const { return data_->calculated_path; }
    const std::vector<double>& cumulative_length() const { return data_->cumulative_length; }
    // Total length before the expected-distance adjustment.
    double calculated_length() const { return data_->calculated_length; }
    // Length taken out by the Catmull reduction, over all Catmull segments.
    double optimised_length() const { return data_->optimised_length; }

    // The last cumulative length (the expected distance once adjusted); 0 for an empty path.
    double distance() const;
    // The point at a fraction (clamped to 0..1) of the path's length.
    Vec2 position_at(double progress) const;
    // The point at distance `d`, between computed points i-1 and i.
    Vec2 interpolate_vertices(std::size_t i, double d) const;

private:
    // What a path holds, shared by its copies.
    struct Data {
        std::vector<PathControlPoint> control_points;
        std::optional<double> expected_distance;
        bool optimise_catmull = true;
        ArcFlattening arcs = ArcFlattening::tolerance;
        std::vector<Vec2> calculated_path;
        std::vector<double> cumulative_length{0.0};
        double calculated_length = 0.0;
        double optimised_length = 0.0;
    };

    static bool ensure_valid(Data& data, PathBudget& budget);
    static bool compute(Data& data, PathBudget& budget, PathScratch& scratch);
    static bool append_segment(Data& data, std::span<const Vec2> points, PathType type, PathBudget& budget,
                               PathScratch& scratch);
    static void apply_expected_distance(Data& data);

    std::shared_ptr<const Data> data_;
};

// The approximations a path is made of. Each returns an empty list once the budget is spent.
CircularArcProperties circular_arc_properties(Vec2 a, Vec2 b, Vec2 c);
std::vector<Vec2> approximate_circular_arc(std::span<const Vec2> points, PathBudget& budget,
                                          ArcFlattening arcs = ArcFlattening::tolerance);
std::vector<Vec2> approximate_bspline(std::span<const Vec2> points, std::int32_t degree,
                                      PathBudget& budget);
std::vector<Vec2> approximate_catmull(std::span<const Vec2> points, PathBudget& budget);
// De Casteljau split at t = 0.5; `left` and `right` must hold as many points as `control`.
void bezier_subdivide(std::span<const Vec2> control, std::span<Vec2> left, std::span<Vec2> right);

} // namespace tarnwick
