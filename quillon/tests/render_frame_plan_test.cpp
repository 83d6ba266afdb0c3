// Where slider bodies fall among the batch's runs, and the geometry uploaded for them.

#include "quillon/render/frame_plan.hpp"

#include <gtest/gtest.h>

namespace quillon {
namespace {

// A step either draws one body, with no runs, or holds runs and no body index.
FrameStep body(std::uint64_t n) { return {n, {}}; }
FrameStep draws(std::vector<SceneDraw> d) { return {std::nullopt, std::move(d)}; }

TEST(FramePlan, BodiesSplitRunsAtTheirMarks) {
    // Each run is first index, additive flag and count, so these three cover 24 indices without a
    // gap. A mark gives an index position and the body drawn there. A split copies the flag to
    // both parts: {12, true, 6} marked at 15 becomes {12, true, 3} and {15, true, 3}.
    const std::vector<DrawSegment> runs = {{0, false, 12}, {12, true, 6}, {18, false, 6}};
    struct Case {
        const char* name;
        std::vector<BodyMark> marks;
        std::vector<FrameStep> want;
    };
    const Case cases[] = {
        {"no marks", {}, {draws({{0, false, 12}, {12, true, 6}, {18, false, 6}})}},
        {"mark inside a run splits it",
         {{6, 0}},
         {draws({{0, false, 6}}), body(0), draws({{6, false, 6}, {12, true, 6}, {18, false, 6}})}},
        {"mark at 0 goes under everything", {{0, 0}}, {body(0), draws({{0, false, 12}, {12, true, 6}, {18, false, 6}})}},
        {"mark at a run's start goes before it",
         {{12, 0}},
         {draws({{0, false, 12}}), body(0), draws({{12, true, 6}, {18, false, 6}})}},
        {"mark at the end goes on top", {{24, 0}}, {draws({{0, false, 12}, {12, true, 6}, {18, false, 6}}), body(0)}},
        {"mark past the end goes on top", {{99, 0}}, {draws({{0, false, 12}, {12, true, 6}, {18, false, 6}}), body(0)}},
        {"two marks at one place, in mark order",
         {{6, 1}, {6, 0}},
         {draws({{0, false, 6}}), body(1), body(0), draws({{6, false, 6}, {12, true, 6}, {18, false, 6}})}},
        {"bodies interleaved with several runs",
         {{3, 0}, {15, 1}, {18, 2}},
         {draws({{0, false, 3}}), body(0), draws({{3, false, 9}, {12, true, 3}}), body(1), draws({{15, true, 3}}),
          body(2), draws({{18, false, 6}})}},
    };
    for (const Case& c : cases) EXPECT_EQ(plan_frame(runs, c.marks), c.want) << c.name;
    // Without runs every mark still draws its body, in order.
    EXPECT_EQ(plan_frame({}, std::vector<BodyMark>{{0, 0}, {0, 1}}), (std::vector<FrameStep>{body(0), body(1)}));
}

TEST(FramePlan, GeometryPutsCompositeQuadsFirstAndShiftsTheBatch) {
    DrawBatch batch;
    // One disc is 4 vertices and 6 indices; the totals at the end of the test build on that.
    batch.disc({10, 10}, 4, {1, 1, 1, 1}, {1, 1, 1, 1}, false);
    SliderBody standard;
    standard.path_segments = {{{10, 20}, {30, 20}}, {{30, 20}, {30, 50}}};
    standard.body_colour = {0.1f, 0.2f, 0.3f, 0.4f};
    standard.border_colour = {0.5f, 0.6f, 0.7f, 0.8f};
    standard.radius = 8;
    standard.border_width = 2;
    SliderBody legacy = standard;
    legacy.path_segments = {};
    legacy.legacy_gradient = true;
    legacy.inner_colour = {0.9f, 0.8f, 0.7f, 0.0f};
    batch.bodies = {standard, legacy};
    // Position 6 is just past the disc's indices, so both bodies lie on top of it.
    batch.body_marks = {{6, 0}, {6, 1}};
    batch.end_segment();

    FrameGeometry g;
    build_frame_geometry(batch, g);
    // Only the standard body has segments: 2 quads of 4 vertices and 6 indices each. The legacy
    // one adds nothing here.
    ASSERT_EQ(g.body_vertices.size(), 8u);
    ASSERT_EQ(g.body_indices.size(), 12u);
    // The second quad's indices start at its own first vertex, 4, because the quads share one
    // vertex list.
    EXPECT_EQ(g.body_indices[6], 4u);
    // Each segment's quad reaches radius + 1.5 beyond its end points; the radius itself rides along.
    EXPECT_EQ(g.body_vertices[0], (BodyVertex{{0.5f, 10.5f}, {10, 20}, {30, 20}, 8}));
    // Vertex 6 is the far corner of the second quad: the reach is 8 + 1.5 = 9.5, which gives 30 +
    // 9.5 and 50 + 9.5.
    EXPECT_EQ(g.body_vertices[6].pos, (std::array<float, 2>{39.5f, 59.5f}));
    ASSERT_EQ(g.body_ranges.size(), 2u);
    EXPECT_EQ(g.body_ranges[0].first, 0u);
    EXPECT_EQ(g.body_ranges[0].end, 12u);
    EXPECT_EQ(g.body_ranges[1].first, 12u);  // no segments: an empty range
    EXPECT_EQ(g.body_ranges[1].end, 12u);

    // Body 0's composite covers the union of its quads and carries the pixel position in uv.
    const SceneVertex& c0 = g.upload_vertices[0];
    EXPECT_EQ(c0.pos, (std::array<float, 2>{0.5f, 10.5f}));
    EXPECT_EQ(c0.uv, (std::array<float, 4>{0.5f, 10.5f, 0, 0}));
    EXPECT_EQ(c0.color, (std::array<float, 4>{0.1f, 0.2f, 0.3f, 0.4f}));
    EXPECT_EQ(c0.color2, (std::array<float, 4>{0.5f, 0.6f, 0.7f, 0.8f}));
    // aux carries the radius, then the border width, then the legacy flag, 0 for this body.
    EXPECT_EQ(c0.aux[1], 8);
    EXPECT_EQ(c0.aux[2], 2);
    EXPECT_EQ(c0.aux[3], 0);
    EXPECT_EQ(g.upload_vertices[2].pos, (std::array<float, 2>{39.5f, 59.5f}));
    // The legacy body's inner colour rides in local and uv.z, flagged by aux.w.
    const SceneVertex& c1 = g.upload_vertices[4];
    // Vertex 4 starts the second composite quad: a body gets one even without segments.
    EXPECT_EQ(c1.local, (std::array<float, 2>{0.9f, 0.8f}));
    EXPECT_EQ(c1.uv[2], 0.7f);
    EXPECT_EQ(c1.aux[3], 1);

    // 8 composite vertices, then the batch's; its indices move past them.
    ASSERT_EQ(g.upload_vertices.size(), 12u);
    // The batch's vertices are copied as they are; only its indices change, 0, 1, 2 becoming 8, 9,
    // 10.
    EXPECT_EQ(g.upload_vertices[8], batch.vertices[0]);
    EXPECT_EQ(g.composite_indices, 12u);
    ASSERT_EQ(g.upload_indices.size(), 18u);
    EXPECT_EQ((std::vector<std::uint32_t>(g.upload_indices.begin(), g.upload_indices.begin() + 12)),
              (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
    EXPECT_EQ((std::vector<std::uint32_t>(g.upload_indices.begin() + 12, g.upload_indices.end())),
              (std::vector<std::uint32_t>{8, 9, 10, 8, 10, 11}));
}

} // namespace
} // namespace quillon
