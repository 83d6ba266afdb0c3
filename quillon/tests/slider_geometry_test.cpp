// Points and pieces of a game object's stored slider polyline.

#include "quillon/game/game_object.hpp"

#include <gtest/gtest.h>

namespace {

using quillon::GameObject;
using quillon::Vec2;

// An L-shaped polyline of length 200 from the head at (100, 50): 100 right, then 100 down.
GameObject l_slider() {
    GameObject o;
    o.kind = quillon::ObjectKind::Slider;
    o.position = {100.0f, 50.0f};
    o.path_points = {{0.0f, 0.0f}, {100.0f, 0.0f}, {100.0f, 100.0f}};
    return o;
}

void expect_points(const std::vector<Vec2>& got, const std::vector<Vec2>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].x, want[i].x, 1e-3f) << i;
        EXPECT_NEAR(got[i].y, want[i].y, 1e-3f) << i;
    }
}

TEST(SliderPositionAt, ProgressAlongThePolyline) {
    const auto o = l_slider();
    const struct {
        double p;
        Vec2 want;
    } cases[] = {
        {-1.0, {100.0f, 50.0f}}, {0.0, {100.0f, 50.0f}}, {0.25, {150.0f, 50.0f}}, {0.5, {200.0f, 50.0f}},
        {0.75, {200.0f, 100.0f}}, {1.0, {200.0f, 150.0f}}, {2.0, {200.0f, 150.0f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.p);
        const auto got = o.slider_position_at(c.p);
        EXPECT_NEAR(got.x, c.want.x, 1e-3f);
        EXPECT_NEAR(got.y, c.want.y, 1e-3f);
    }
}

TEST(SliderPositionAt, DegeneratePolylines) {
    GameObject circle;
    circle.position = {3.0f, 4.0f};
    EXPECT_EQ(circle.slider_position_at(0.5), circle.position);
    EXPECT_TRUE(circle.slider_sub_path(0.0, 1.0).empty());

    // A zero-length first segment that the target falls on gives its start point.
    auto o = l_slider();
    o.path_points = {{0.0f, 0.0f}, {0.0f, 0.0f}, {10.0f, 0.0f}};
    EXPECT_EQ(o.slider_position_at(0.0), (Vec2{100.0f, 50.0f}));

    // All points within 1e-6: no sub-path, but still a point.
    o.path_points = {{1.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 1.0f}};
    EXPECT_TRUE(o.slider_sub_path(0.0, 1.0).empty());
    EXPECT_EQ(o.slider_position_at(0.5), (Vec2{101.0f, 51.0f}));
    o.path_points = {{1.0f, 1.0f}};
    EXPECT_EQ(o.slider_position_at(0.5), (Vec2{101.0f, 51.0f}));
}

TEST(SliderSubPath, PiecesBetweenProgressValues) {
    const auto o = l_slider();
    expect_points(o.slider_sub_path(0.0, 1.0), {{100.0f, 50.0f}, {200.0f, 50.0f}, {200.0f, 150.0f}});
    expect_points(o.slider_sub_path(0.25, 0.75), {{150.0f, 50.0f}, {200.0f, 50.0f}, {200.0f, 100.0f}});
    expect_points(o.slider_sub_path(0.1, 0.3), {{120.0f, 50.0f}, {160.0f, 50.0f}});
    // Either order.
    expect_points(o.slider_sub_path(0.8, 0.2), o.slider_sub_path(0.2, 0.8));
    // Outside 0..1 is clamped.
    expect_points(o.slider_sub_path(-3.0, 7.0), o.slider_sub_path(0.0, 1.0));
}

TEST(SliderSubPath, EmptyRangesGiveOnePointTwice) {
    const auto o = l_slider();
    expect_points(o.slider_sub_path(0.0, 0.0), {{100.0f, 50.0f}, {100.0f, 50.0f}});
    expect_points(o.slider_sub_path(1.0, 1.0), {{200.0f, 150.0f}, {200.0f, 150.0f}});
    expect_points(o.slider_sub_path(0.4, 0.4), {{180.0f, 50.0f}, {180.0f, 50.0f}});
    // Points closer than 0.05 in both directions collapse.
    expect_points(o.slider_sub_path(0.5, 0.5001), {{200.0f, 50.0f}, {200.0f, 50.0f}});
}

} // namespace
