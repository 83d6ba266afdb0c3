/*
 * Builds slider paths from control points and checks the flattened points, the table of cumulative
 * lengths and the positions read from them. SliderPath::build flattens each segment by its curve
 * kind, then fits the result to the expected distance; position_at takes a fraction of the final
 * length. The curve routines are also called directly where their exact output matters. A
 * PathBudget limits the points and work spent, and passing the same one to several calls makes
 * them share it.
 */
#include "tarnwick/path.hpp"
#include "tarnwick/tests/control_points.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace {

using tarnwick::PathControlPoint;
using tarnwick::PathType;
using tarnwick::SliderPath;
using tarnwick::SplineType;
using tarnwick::Vec2;
using tarnwick::testing::plain;
using tarnwick::testing::typed;

// For paths that must build: a refusal is recorded as a failure and an empty path is returned.
// Tests that expect a refusal call SliderPath::build themselves.
SliderPath build(std::vector<PathControlPoint> points, std::optional<double> expected = std::nullopt,
                 bool optimise = true) {
    auto path = SliderPath::build(std::move(points), expected, optimise);
    EXPECT_TRUE(path.has_value());
    return path ? std::move(*path) : SliderPath{};
}

void expect_near(Vec2 actual, Vec2 expected, float tolerance = 1e-3f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
}

// An expected distance below the natural 100 cuts the last piece and one above it lengthens that
// piece in its own direction. Zero or less leaves only the first point.
TEST(SliderPath, LinearIsCutOrExtendedToTheExpectedDistance) {
    struct Case {
        std::optional<double> expected;
        std::vector<Vec2> path;
        std::vector<double> cumulative;
        Vec2 halfway;
    };
    const Case cases[] = {
        {std::nullopt, {{0, 0}, {100, 0}}, {0, 100}, {50, 0}},
        {50.0, {{0, 0}, {50, 0}}, {0, 50}, {25, 0}},
        {150.0, {{0, 0}, {150, 0}}, {0, 150}, {75, 0}},
        {0.0, {{0, 0}}, {0}, {0, 0}},
        {-5.0, {{0, 0}}, {0}, {0, 0}},
    };
    for (const auto& c : cases) {
        const auto path = build({typed(SplineType::Linear, {0, 0}), plain({100, 0})}, c.expected);
        EXPECT_EQ(path.calculated_path(), c.path);
        EXPECT_EQ(path.cumulative_length(), c.cumulative);
        EXPECT_EQ(path.distance(), c.cumulative.back());
        // The length before fitting is kept apart, so it stays 100 whatever distance was asked
        // for.
        EXPECT_EQ(path.calculated_length(), 100.0);
        EXPECT_EQ(path.position_at(0.5), c.halfway);
        // Fractions outside 0 to 1 are held to the ends of the path.
        EXPECT_EQ(path.position_at(2.0), c.path.back());
        EXPECT_EQ(path.position_at(-1.0), c.path.front());
    }
}

TEST(SliderPath, CutsBackThroughSeveralPoints) {
    // The natural lengths are 0, 10, 20, 30, 40. For 15 the points at 40 and 30 are dropped, and
    // the one at 20 is moved back to 15, half way along its piece.
    const auto path = build({typed(SplineType::Linear, {0, 0}), plain({10, 0}), plain({20, 0}),
                             plain({30, 0}), plain({40, 0})},
                            15.0);
    EXPECT_EQ(path.calculated_path(), (std::vector<Vec2>{{0, 0}, {10, 0}, {15, 0}}));
    EXPECT_EQ(path.cumulative_length(), (std::vector<double>{0, 10, 15}));
}

TEST(SliderPath, EqualLastPointsAreNotExtended) {
    // Two equal points at the end give no direction to extend in, so the path stays at 100
    // although 150 was asked for.
    const auto path = build({typed(SplineType::Linear, {0, 0}), plain({100, 0}), plain({100, 0})}, 150.0);
    EXPECT_EQ(path.calculated_path().size(), 3u);
    // The table has four entries for three points here, so an index found in it can lie one past
    // the last point; position_at(1.0) must still give that last point.
    EXPECT_EQ(path.cumulative_length(), (std::vector<double>{0, 100, 100, 100}));
    EXPECT_EQ(path.position_at(1.0), (Vec2{100, 0}));
    EXPECT_EQ(path.distance(), 100.0);
}

TEST(SliderPath, SegmentsShareTheirJoinPoint) {
    // The point at (100, 0) ends one segment and starts the next but appears once in the path. Of
    // the total of 200, 0.75 is 150, which lies 50 into the second segment.
    const auto path = build({typed(SplineType::Linear, {0, 0}), typed(SplineType::Linear, {100, 0}),
                             plain({100, 100})});
    EXPECT_EQ(path.calculated_path(), (std::vector<Vec2>{{0, 0}, {100, 0}, {100, 100}}));
    EXPECT_EQ(path.distance(), 200.0);
    EXPECT_EQ(path.position_at(0.75), (Vec2{100, 50}));
}

TEST(SliderPath, PerfectCurveFollowsTheCircle) {
    // The three points lie on a circle of radius 100 around (100, 0), and the arc through them is
    // its upper or lower half, of length 314.16.
    const auto path = build({typed(SplineType::PerfectCurve, {0, 0}), plain({100, 100}), plain({200, 0})});
    const auto& points = path.calculated_path();
    ASSERT_GT(points.size(), 10u);
    expect_near(points.front(), {0, 0});
    expect_near(points.back(), {200, 0});
    for (const auto p : points) EXPECT_NEAR(tarnwick::distance(p, {100, 0}), 100.0f, 1e-3f);
    // The chords sit within the arc tolerance of the circle, so the length is just short of pi r.
    EXPECT_LT(path.distance(), 100.0 * std::numbers::pi);
    // The lower bound catches a flattening that is too coarse, which the distance of the points
    // from the centre cannot show.
    EXPECT_GT(path.distance(), 100.0 * std::numbers::pi - 0.5);

    // Half a turn gives a range of pi. The direction is a sign, so swapping the ends must negate
    // it while the circle stays the same.
    const auto arc = tarnwick::circular_arc_properties({0, 0}, {100, 100}, {200, 0});
    EXPECT_TRUE(arc.valid);
    EXPECT_NEAR(arc.theta_range, std::numbers::pi, 1e-6);
    expect_near(arc.centre, {100, 0});
    EXPECT_NEAR(arc.radius, 100.0f, 1e-4f);
    // Through the same points the other way round the arc turns the other way.
    EXPECT_EQ(tarnwick::circular_arc_properties({200, 0}, {100, 100}, {0, 0}).direction, -arc.direction);
}

// The piece count is the arc length divided by 8 and rounded down: 314.16 / 8 = 39.27 gives 39
// pieces and so 40 points. A result below one is raised to one, so that both ends are always
// there.
TEST(SliderPath, StableArcsAreCutIntoEightPixelPieces) {
    struct Case {
        const char* name;
        Vec2 a, b, c;
        Vec2 centre;
        std::size_t points;  // whole 8 px pieces of the arc's length, at least one, plus one
    };
    const Case cases[] = {
        // Length 100 pi = 314.16: 39 pieces where the 0.1 px tolerance takes 36.
        {"half circle", {0, 0}, {100, 100}, {200, 0}, {100, 0}, 40},
        // Length 15.7: one piece, the chord between the ends.
        {"short arc", {0, 0}, {5, 5}, {10, 0}, {5, 0}, 2},
        // Length 3 pi r / 2 = 141.37 with r = 30: 17 pieces.
        {"three quarters", {30, 0}, {0, 30}, {0, -30}, {0, 0}, 18},
    };
    for (const auto& c : cases) {
        // Each row gets a fresh budget, so the points spent on one arc do not count against the
        // next.
        tarnwick::PathBudget budget;
        const std::vector<Vec2> control{c.a, c.b, c.c};
        const auto pieces = tarnwick::approximate_circular_arc(control, budget, tarnwick::ArcFlattening::eight_pixel_pieces);
        ASSERT_EQ(pieces.size(), c.points) << c.name;
        // The ends are compared exactly: they must be the control points themselves, not values
        // recomputed from the angle, which could be off by a rounding error.
        EXPECT_EQ(pieces.front(), c.a) << c.name;
        EXPECT_EQ(pieces.back(), c.c) << c.name;
        const float radius = tarnwick::distance(c.a, c.centre);
        for (const auto p : pieces) EXPECT_NEAR(tarnwick::distance(p, c.centre), radius, 1e-3f) << c.name;
        // The pieces between the ends are of one length.
        for (std::size_t i = 2; i < pieces.size(); ++i)
            EXPECT_NEAR(tarnwick::distance(pieces[i - 1], pieces[i]), tarnwick::distance(pieces[0], pieces[1]), 1e-3f) << c.name;
    }

    // The flattening is kept by the path, and a path built with it follows these points.
    const std::vector<PathControlPoint> control{typed(SplineType::PerfectCurve, {0, 0}), plain({100, 100}), plain({200, 0})};
    auto stable = SliderPath::build(control, std::nullopt, true, tarnwick::ArcFlattening::eight_pixel_pieces);
    ASSERT_TRUE(stable);
    EXPECT_EQ(stable->arc_flattening(), tarnwick::ArcFlattening::eight_pixel_pieces);
    EXPECT_EQ(stable->calculated_path().size(), 40u);
    // The default flattening works by tolerance and gives a different number of points for the
    // same arc, which shows that the argument had an effect.
    EXPECT_NE(stable->calculated_path().size(), build(control).calculated_path().size());
}

TEST(SliderPath, PerfectCurveFallsBackToBezier) {
    struct Case {
        const char* name;
        std::vector<Vec2> points;
        Vec2 probe;  // the Bezier's point at t = 0.5
    };
    // The probes follow from the Bezier weights at t = 0.5. For four points these are 1/8, 3/8,
    // 3/8, 1/8, so y = 3/8 * 100 + 3/8 * 100 = 75. In the second row a real arc would pass through
    // (100000, 100000), 50000 away from the probe, so the two curves cannot be confused.
    const Case cases[] = {
        {"collinear", {{0, 0}, {100, 0}, {200, 0}}, {100, 0}},
        {"too many arc points", {{0, 0}, {100000, 100000}, {200000, 0}}, {100000, 50000}},
        {"two points", {{0, 0}, {100, 40}}, {50, 20}},
        {"four points", {{0, 0}, {0, 100}, {100, 100}, {100, 0}}, {50, 75}},
    };
    for (const auto& c : cases) {
        std::vector<PathControlPoint> control{typed(SplineType::PerfectCurve, c.points[0])};
        for (std::size_t i = 1; i < c.points.size(); ++i) control.push_back(plain(c.points[i]));
        const auto path = build(control);
        const auto& points = path.calculated_path();
        ASSERT_FALSE(points.empty()) << c.name;
        expect_near(points.front(), c.points.front());
        expect_near(points.back(), c.points.back());
        // Each case is symmetric, so half the length is the curve's midpoint.
        EXPECT_LT(tarnwick::distance(path.position_at(0.5), c.probe), 1.0f) << c.name;
    }
}

// The circle has a radius of 0.03, so the straight chord between the ends strays from the arc by
// at most 0.03, within the 0.1 px tolerance. One piece is enough, and both ends must still be
// present.
TEST(SliderPath, TinyArcHasTwoPoints) {
    tarnwick::PathBudget budget;
    const std::vector<Vec2> points{{0, 0}, {0.03f, 0.03f}, {0.06f, 0}};
    const auto arc = tarnwick::approximate_circular_arc(points, budget);
    ASSERT_EQ(arc.size(), 2u);
    expect_near(arc.front(), {0, 0}, 1e-6f);
    expect_near(arc.back(), {0.06f, 0}, 1e-6f);
}

TEST(SliderPath, CatmullReductionKeepsTheLength) {
    const std::vector<PathControlPoint> control{typed(SplineType::Catmull, {0, 0}), plain({100, 100}),
                                                plain({200, 0})};
    // The same curve with and without the reduction, so that the lengths can be compared.
    const auto full = build(control, std::nullopt, false);
    const auto reduced = build(control, std::nullopt, true);
    // Two spans of 50 steps, each step giving its start and its end: 2 * 50 * 2 = 200 points.
    EXPECT_EQ(full.calculated_path().size(), 200u);
    EXPECT_EQ(full.optimised_length(), 0.0);
    EXPECT_LT(reduced.calculated_path().size(), 100u);
    EXPECT_GT(reduced.optimised_length(), 0.0);
    // The removed length is booked on the first step, so the total stays that of the full curve.
    EXPECT_NEAR(reduced.calculated_length(), full.calculated_length(), 1e-3);
    // The first step in the table is longer than the distance between its two points by exactly
    // the removed length.
    EXPECT_NEAR(reduced.cumulative_length()[1],
                reduced.optimised_length() + tarnwick::distance(reduced.calculated_path()[0],
                                                                reduced.calculated_path()[1]),
                1e-9);
    expect_near(reduced.calculated_path().front(), {0, 0});
    expect_near(reduced.calculated_path().back(), {200, 0});
    // Every span's end point is kept.
    EXPECT_NE(std::find(reduced.calculated_path().begin(), reduced.calculated_path().end(), Vec2{100, 100}),
              reduced.calculated_path().end());
}

TEST(SliderPath, CatmullThroughTwoPointsUsesPhantomNeighbours) {
    tarnwick::PathBudget budget;
    // A Catmull span needs a neighbour on either side, and with two points both have to be made
    // up. Made up on the line through the two, they leave y at exactly 0 along the whole span.
    const std::vector<Vec2> two{{0, 0}, {100, 0}};
    const auto points = tarnwick::approximate_catmull(two, budget);
    ASSERT_EQ(points.size(), 100u);
    EXPECT_EQ(points.front(), (Vec2{0, 0}));
    EXPECT_EQ(points.back(), (Vec2{100, 0}));
    // Inner points appear twice: the end of one step and the start of the next.
    EXPECT_EQ(points[1], points[2]);
    for (const auto p : points) EXPECT_EQ(p.y, 0.0f);
}

TEST(SliderPath, BSplineDegrees) {
    const std::vector<Vec2> square{{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    // Makes the control points of one segment: the first corner carries the kind and degree, the
    // others only continue it.
    const auto control = [&](std::optional<int> degree, SplineType kind) {
        std::vector<PathControlPoint> c{typed(kind, square[0], degree)};
        for (std::size_t i = 1; i < square.size(); ++i) c.push_back(plain(square[i]));
        return c;
    };
    // Degree 1: straight pieces through the points; a degree below 1 is drawn the same way.
    for (const int degree : {1, 0, -3}) {
        EXPECT_EQ(build(control(degree, SplineType::BSplineWithDegree)).calculated_path(), square) << degree;
    }
    // No degree: one cubic Bezier; its midpoint is (75, 50).
    const auto bezier = build(control(std::nullopt, SplineType::BSpline));
    EXPECT_GT(bezier.calculated_path().size(), 10u);
    expect_near(bezier.calculated_path().back(), square.back());
    expect_near(bezier.position_at(0.5), {75, 50}, 1.0f);
    // Degree 2 over four points: two quadratic pieces that meet at (100, 50).
    const auto quadratic = build(control(2, SplineType::BSplineWithDegree));
    // The joint is the midpoint of the two middle control points, (100, 0) and (100, 100). The
    // cubic above gets no further right than x = 75, so a path that ignored the degree would stay
    // at least 25 away.
    float nearest = std::numeric_limits<float>::infinity();
    for (const auto p : quadratic.calculated_path()) nearest = std::min(nearest, tarnwick::distance(p, {100, 50}));
    EXPECT_LT(nearest, 0.5f);
}

TEST(SliderPath, InterpolatesAndSkipsZeroLengthSteps) {
    const auto path = build({typed(SplineType::Linear, {0, 0}), plain({100, 0}), plain({100, 1e-8f}), plain({200, 0})});
    // The step from vertex 1 to vertex 2 is only 1e-8 long. Dividing by it could throw the result
    // far off, so the earlier vertex is returned as it is.
    EXPECT_EQ(path.interpolate_vertices(2, 100.0), (Vec2{100, 0}));
    EXPECT_EQ(path.interpolate_vertices(1, 25.0), (Vec2{25, 0}));
    // Index 0 has no step before it and gives the first point; an index past the end gives the
    // last.
    EXPECT_EQ(path.interpolate_vertices(0, 25.0), (Vec2{0, 0}));
    EXPECT_EQ(path.interpolate_vertices(99, 25.0), (Vec2{200, 0}));
}

TEST(SliderPath, DegenerateInputsGiveQuietResults) {
    // Even without points the length table holds a single 0, so the last entry can be read for the
    // distance.
    const auto empty = build({}, 100.0);
    EXPECT_TRUE(empty.calculated_path().empty());
    EXPECT_EQ(empty.cumulative_length(), std::vector<double>{0});
    EXPECT_EQ(empty.distance(), 0.0);
    EXPECT_EQ(empty.position_at(0.5), (Vec2{0, 0}));
    EXPECT_EQ(SliderPath{}.distance(), 0.0);

    // One point gives no direction, so the expected 100 cannot be reached and the length stays 0.
    const auto single = build({typed(SplineType::BSpline, {0, 0})}, 100.0);
    EXPECT_EQ(single.calculated_path(), (std::vector<Vec2>{{0, 0}}));
    EXPECT_EQ(single.cumulative_length(), std::vector<double>{0});
    EXPECT_EQ(single.position_at(1.0), (Vec2{0, 0}));
}

// Comparisons with NaN are false, so a loop that waits for one to hold might not end. The
// positions are not compared with anything; what counts is that the calls return and the length
// table is not empty.
TEST(SliderPath, NanPointsNeitherHangNorCrash) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const auto kind : {SplineType::Linear, SplineType::BSpline, SplineType::PerfectCurve, SplineType::Catmull}) {
        const auto path = build({typed(kind, {0, 0}), plain({nan, 5}), plain({100, 0})}, 120.0);
        (void)path.position_at(0.3);
        (void)path.position_at(1.0);
        EXPECT_FALSE(path.cumulative_length().empty());
    }
}

TEST(SliderPath, RunawayCurvesExhaustTheBudget) {
    // One Bezier over 5000 control points that jump between y = 100000 and y = -100000 is far too
    // costly to flatten, even with the default budget.
    std::vector<PathControlPoint> zigzag{typed(SplineType::BSpline, {0, 0})};
    for (int i = 1; i < 5000; ++i) zigzag.push_back(plain({static_cast<float>(i), i % 2 ? 100000.0f : -100000.0f}));
    const auto path = SliderPath::build(zigzag, std::nullopt);
    ASSERT_FALSE(path.has_value());
    EXPECT_EQ(path.error().root(), "slider paths of this beatmap are too complex");

    // A budget is shared: once spent, later paths fail too.
    tarnwick::PathBudget small{.points = 1000, .work = 1u << 20};
    // 20 points make 19 spans of 100 points each, 1900 in all, against the 1000 in the budget.
    std::vector<PathControlPoint> catmull{typed(SplineType::Catmull, {0, 0})};
    for (int i = 1; i < 20; ++i) catmull.push_back(plain({i * 10.0f, 0}));
    EXPECT_FALSE(SliderPath::build(catmull, std::nullopt, true, small).has_value());
    // A straight line of two points would easily fit in a fresh budget of this size, so its
    // refusal comes from what the curve before it used up.
    EXPECT_FALSE(SliderPath::build({typed(SplineType::Linear, {0, 0}), plain({1, 0})}, std::nullopt, true, small)
                     .has_value());
}

} // namespace
