/*
 * Pins down what DrawBatch records, by issuing drawing calls and reading its public vectors back
 * without a renderer. A drawing call appends vertices and indices to an open run; a change between
 * normal and additive blending closes that run into a segment, and end_segment closes the last
 * one, so segments are read only after it. Shapes centred on a point list their corners as top
 * left, top right, bottom right, bottom left, and aux[0] carries the shading mode.
 */
#include "quillon/draw/draw_batch.hpp"

#include "platform/sys/log.hpp"
#include "quillon/lib/texture_atlas.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace quillon {
namespace {

using ::testing::ElementsAre;

const Colour white{1, 1, 1, 1};
const Colour red{1, 0, 0, 0.8f};
const Colour blue{0, 0, 1, 0.5f};

TextureAtlas small_atlas() {
    TextureAtlas atlas;
    atlas.width = 512;
    atlas.height = 256;
    // The region is the right half of the atlas, so u starts at 0.5 and a forgotten region origin
    // shows up. Other keys are absent, which the missing-key test needs.
    atlas.regions[AtlasKey::of(AtlasKeyKind::ApproachCircle)] = {256, 0, 512, 256};
    return atlas;
}

std::array<float, 4> rgba(Colour c) { return {c.r, c.g, c.b, c.a}; }

void expect_pos(const SceneVertex& v, float x, float y) {
    EXPECT_NEAR(v.pos[0], x, 1e-4);
    EXPECT_NEAR(v.pos[1], y, 1e-4);
}

TEST(DrawBatch, NewBatchIsEmpty) {
    DrawBatch batch;
    EXPECT_TRUE(batch.vertices.empty());
    EXPECT_TRUE(batch.segments.empty());
    EXPECT_EQ(batch.alpha, 1.0f);
    EXPECT_GE(batch.vertices.capacity(), 65536u);
    EXPECT_GE(batch.indices.capacity(), 131072u);
    batch.end_segment();
    EXPECT_TRUE(batch.segments.empty());
}

// A segment is {first index, additive, index count}. The first two sprites share a run of 2 x 6 =
// 12 indices, the glow takes 6 additive ones, and the last sprite opens a new normal run at 18.
TEST(DrawBatch, RunsSplitOnlyWhereTheBlendStateChanges) {
    const TextureAtlas atlas = small_atlas();
    const auto key = AtlasKey::of(AtlasKeyKind::ApproachCircle);
    DrawBatch batch;
    batch.sprite(atlas, key, {0, 0}, {10, 10}, 0, white, false, 0, 0, 0, 1, 1);
    batch.sprite(atlas, key, {0, 0}, {10, 10}, 0, white, false, 0, 0, 0, 1, 1);
    batch.glow({0, 0}, 5, white);
    batch.sprite(atlas, key, {0, 0}, {10, 10}, 0, white, false, 0, 0, 0, 1, 1);
    batch.end_segment();
    EXPECT_THAT(batch.segments, ElementsAre(DrawSegment{0, false, 12}, DrawSegment{12, true, 6},
                                            DrawSegment{18, false, 6}));
    EXPECT_EQ(batch.closed_indices, 24u);
    EXPECT_EQ(batch.open_indices, 0u);
    EXPECT_THAT(std::vector<std::uint32_t>(batch.indices.begin(), batch.indices.begin() + 12),
                ElementsAre(0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7));
}

// edge_glow leaves the batch additive, and clear drops the geometry but not that state. The disc
// then switches to normal with no indices open, which must not emit a run of length 0.
TEST(DrawBatch, ClearKeepsTheOpenBlendStateAndAddsNoEmptyRun) {
    DrawBatch batch;
    batch.edge_glow({0, 0}, 5, 2, white);
    batch.clear();
    EXPECT_TRUE(batch.open_additive);
    EXPECT_TRUE(batch.indices.empty());
    batch.disc({0, 0}, 3, white, white, false);
    batch.end_segment();
    EXPECT_THAT(batch.segments, ElementsAre(DrawSegment{0, false, 6}));
}

// These calls take no blend flag. The two glows merge into one additive run of 12 indices, and the
// two-point path is a single quad in a new normal run.
TEST(DrawBatch, GlowsAreAlwaysAdditiveAndPolylinesAlwaysNormal) {
    DrawBatch batch;
    const std::vector<Point> path = {{0, 0}, {10, 0}};
    batch.disc({0, 0}, 3, white, white, false);
    batch.glow({0, 0}, 3, white);
    batch.edge_glow({0, 0}, 3, 1, white);
    batch.polyline(path, 2, 0, white, white, 1);
    batch.end_segment();
    EXPECT_THAT(batch.segments, ElementsAre(DrawSegment{0, false, 6}, DrawSegment{6, true, 12},
                                            DrawSegment{18, false, 6}));
}

// Unrotated corners are the centre plus or minus half the size: 200 - 50 = 150, 100 - 25 = 75. At
// 90 degrees the first corner's offset (-50, -25) becomes (25, -50) and lands on (225, 50), which
// fixes the direction of positive angles.
TEST(DrawBatch, SpriteCornersRotateAboutTheCentre) {
    const TextureAtlas atlas = small_atlas();
    const auto key = AtlasKey::of(AtlasKeyKind::ApproachCircle);
    DrawBatch batch;
    batch.sprite(atlas, key, {200, 100}, {100, 50}, 0, red, false, 12, 0, 0, 1, 1);
    expect_pos(batch.vertices[0], 150, 75);
    expect_pos(batch.vertices[1], 250, 75);
    expect_pos(batch.vertices[2], 250, 125);
    expect_pos(batch.vertices[3], 150, 125);
    EXPECT_EQ(batch.vertices[0].aux, (std::array<float, 4>{12, 0, 0, 0}));
    EXPECT_EQ(batch.vertices[0].color, rgba(red));
    EXPECT_EQ(batch.vertices[0].local, (std::array<float, 2>{0, 0}));

    batch.sprite(atlas, key, {200, 100}, {100, 50}, 90, red, false, 0, 0, 0, 1, 1);
    expect_pos(batch.vertices[4], 225, 50);
}

TEST(DrawBatch, SpriteFractionsPickASubRectangleOfTheRegion) {
    const TextureAtlas atlas = small_atlas();
    DrawBatch batch;
    // The fractions are relative to the region, not the atlas: u starts at (256 + 0.5 x 256) / 512
    // = 0.75, and v at 0.25 x 256 / 256 = 0.25.
    batch.sprite(atlas, AtlasKey::of(AtlasKeyKind::ApproachCircle), {0, 0}, {1, 1}, 0, white, false, 0, 0.5f, 0.25f,
                 1, 0.75f);
    // Region (256, 0)-(512, 256) in a 512 x 256 atlas.
    EXPECT_EQ(batch.vertices[0].uv, (std::array<float, 4>{0.75f, 0.25f, 0, 0}));
    EXPECT_EQ(batch.vertices[1].uv, (std::array<float, 4>{1.0f, 0.25f, 0, 0}));
    EXPECT_EQ(batch.vertices[2].uv, (std::array<float, 4>{1.0f, 0.75f, 0, 0}));
    EXPECT_EQ(batch.vertices[3].uv, (std::array<float, 4>{0.75f, 0.75f, 0, 0}));
}

class CapturingSink : public lumo::log::Sink {
public:
    bool enabled(lumo::log::Level, std::string_view) const override { return true; }
    void write(lumo::log::Level, std::string_view, std::string_view message) override {
        messages.emplace_back(message);
    }
    std::vector<std::string> messages;
};

// Two different keys are missing, yet only the first is reported. Both calls ask for additive
// blending, but a skipped sprite leaves the blend state alone.
TEST(DrawBatch, MissingAtlasKeyIsLoggedOnceAndSkipped) {
    CapturingSink sink;
    lumo::log::set_sink(&sink);
    const TextureAtlas atlas = small_atlas();
    DrawBatch batch;
    batch.sprite(atlas, AtlasKey::skin(7), {0, 0}, {1, 1}, 0, white, true, 0, 0, 0, 1, 1);
    batch.sprite(atlas, AtlasKey::mod_icon(3), {0, 0}, {1, 1}, 0, white, true, 0, 0, 0, 1, 1);
    // The sink is registered by pointer and lives on the stack, so it is taken out before it is
    // destroyed.
    lumo::log::set_sink(nullptr);
    EXPECT_TRUE(batch.vertices.empty());
    EXPECT_FALSE(batch.open_additive);
    EXPECT_THAT(sink.messages, ElementsAre("atlas region missing: Skin(7) (slot not reserved at build time)"));
}

// The factor is capped, not the product: 0.5 x 0.8 = 0.4, but 1.5 counts as 1 and leaves 0.8,
// where capping the product 1.2 would give 1.
TEST(DrawBatch, BatchAlphaScalesButNeverAmplifies) {
    DrawBatch batch;
    batch.alpha = 0.5f;
    batch.disc({0, 0}, 1, red, red, false);
    EXPECT_FLOAT_EQ(batch.vertices[0].color[3], 0.4f);
    batch.alpha = 1.5f;
    batch.disc({0, 0}, 1, red, red, false);
    EXPECT_FLOAT_EQ(batch.vertices[4].color[3], 0.8f);
}

// Half extent of the quad, local of q0, color of q0 and q2, color2 and aux of each primitive.
struct ShapeCase {
    const char* name;
    void (*draw)(DrawBatch&);
    float half; // quad centred on (100, 50)
    std::array<float, 4> color2;
    std::array<float, 4> aux;
    Colour top, bottom;
};

// Disc, ring and cap_disc reach 1.5 past the radius, so 11.5. edge_glow adds its width as well, 10
// + 4 + 1.5 = 15.5, and the arc half its thickness, 10 + 2 + 1.5 = 13.5. The glow alone has no
// margin.
TEST(DrawBatch, CentredShapesWriteTheirVertexFields) {
    // color2 is compared exactly, so 180 * rad has to match the batch's own conversion from
    // degrees to the last bit.
    const float rad = 0.017453292f;
    const ShapeCase cases[] = {
        {"disc", [](DrawBatch& b) { b.disc({100, 50}, 10, red, blue, false); }, 11.5f, {}, {2, 10, 0, 0}, red, blue},
        {"ring", [](DrawBatch& b) { b.ring({100, 50}, 10, 3, red, blue, false); }, 11.5f, {}, {1, 10, 3, 0}, red, blue},
        {"glow", [](DrawBatch& b) { b.glow({100, 50}, 10, red); }, 10.0f, {}, {3, 10, 0, 0}, red, red},
        {"cap_disc", [](DrawBatch& b) { b.cap_disc({100, 50}, 10, 2, red, blue, false); }, 11.5f, rgba(blue),
         {8, 10, 2, 0}, red, red},
        {"edge_glow", [](DrawBatch& b) { b.edge_glow({100, 50}, 10, 4, red); }, 15.5f, {}, {10, 10, 4, 0}, red, red},
        {"arc", [](DrawBatch& b) { b.arc({100, 50}, 10, 4, 90, 180, red, false); }, 13.5f, {180 * rad, 0, 0, 0},
         {7, 10, 4, 90 * rad}, red, red},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DrawBatch batch;
        c.draw(batch);
        ASSERT_EQ(batch.vertices.size(), 4u);
        expect_pos(batch.vertices[0], 100 - c.half, 50 - c.half);
        expect_pos(batch.vertices[1], 100 + c.half, 50 - c.half);
        expect_pos(batch.vertices[2], 100 + c.half, 50 + c.half);
        expect_pos(batch.vertices[3], 100 - c.half, 50 + c.half);
        EXPECT_EQ(batch.vertices[0].local, (std::array<float, 2>{-c.half, -c.half}));
        EXPECT_EQ(batch.vertices[2].local, (std::array<float, 2>{c.half, c.half}));
        EXPECT_EQ(batch.vertices[1].color, rgba(c.top));
        EXPECT_EQ(batch.vertices[3].color, rgba(c.bottom));
        for (const auto& v : batch.vertices) {
            EXPECT_EQ(v.color2, c.color2);
            EXPECT_NEAR(v.aux[0], c.aux[0], 0);
            EXPECT_NEAR(v.aux[1], c.aux[1], 1e-6);
            EXPECT_NEAR(v.aux[2], c.aux[2], 1e-6);
            EXPECT_NEAR(v.aux[3], c.aux[3], 1e-6);
            EXPECT_EQ(v.uv, (std::array<float, 4>{}));
        }
    }
}

TEST(DrawBatch, RoundedRectReachesPastItsEdgesByTheMargin) {
    DrawBatch batch;
    // The floor of 1 affects only the margin; aux[1] still carries 0.5. color2 holds the half size
    // 20 x 10 without the margin, while positions and local coordinates include it.
    batch.rounded_rect({100, 50}, {40, 20}, 0.5f, red, blue, false);
    // m = max(0.5, 1) + 1.5 = 2.5
    expect_pos(batch.vertices[0], 77.5f, 37.5f);
    expect_pos(batch.vertices[2], 122.5f, 62.5f);
    EXPECT_EQ(batch.vertices[0].local, (std::array<float, 2>{-22.5f, -12.5f}));
    EXPECT_EQ(batch.vertices[0].color2, (std::array<float, 4>{20, 10, 0, 0}));
    EXPECT_EQ(batch.vertices[0].aux, (std::array<float, 4>{11, 0.5f, 0, 0}));
    EXPECT_EQ(batch.vertices[2].color, rgba(blue));
}

TEST(DrawBatch, QuadTakesCornersAndColoursInOrder) {
    DrawBatch batch;
    batch.quad({Point{0, 0}, Point{5, 1}, Point{6, 7}, Point{1, 8}}, {red, blue, white, red}, true);
    expect_pos(batch.vertices[1], 5, 1);
    expect_pos(batch.vertices[3], 1, 8);
    EXPECT_EQ(batch.vertices[1].color, rgba(blue));
    EXPECT_EQ(batch.vertices[2].color, rgba(white));
    EXPECT_EQ(batch.vertices[0].aux, (std::array<float, 4>{6, 0, 0, 0}));
    EXPECT_TRUE(batch.open_additive);
}

// Vertex 1 lies past the end point yet keeps the first colour, and vertex 2 at the same end has
// the second: the gradient runs across the line, not along it.
TEST(DrawBatch, LineIsACapsuleAlongItsDirection) {
    DrawBatch batch;
    batch.line({0, 0}, {10, 0}, 2, red, blue, false);
    // e = 5, m = 3.5, centre (5, 0), u = (1, 0), n = (0, 1)
    expect_pos(batch.vertices[0], -3.5f, -3.5f);
    expect_pos(batch.vertices[1], 13.5f, -3.5f);
    expect_pos(batch.vertices[2], 13.5f, 3.5f);
    expect_pos(batch.vertices[3], -3.5f, 3.5f);
    EXPECT_EQ(batch.vertices[0].local, (std::array<float, 2>{-8.5f, -3.5f}));
    EXPECT_EQ(batch.vertices[2].local, (std::array<float, 2>{8.5f, 3.5f}));
    EXPECT_EQ(batch.vertices[1].color, rgba(red));
    EXPECT_EQ(batch.vertices[2].color, rgba(blue));
    EXPECT_EQ(batch.vertices[0].aux, (std::array<float, 4>{5, 5, 2, 0}));
}

// Points 0.00005 apart give no dependable direction, so a disc of radius 2 is drawn instead, with
// half extent 2 + 1.5 = 3.5.
TEST(DrawBatch, DegenerateLineBecomesADisc) {
    DrawBatch batch;
    batch.line({3, 4}, {3.00005f, 4}, 2, red, blue, true);
    ASSERT_EQ(batch.vertices.size(), 4u);
    EXPECT_EQ(batch.vertices[0].aux, (std::array<float, 4>{2, 2, 0, 0}));
    EXPECT_EQ(batch.vertices[0].color, rgba(red));
    EXPECT_EQ(batch.vertices[3].color, rgba(blue));
    expect_pos(batch.vertices[0], -0.5f, 0.5f);
    EXPECT_TRUE(batch.open_additive);
}

TEST(DrawBatch, PolygonIsATriangleFan) {
    DrawBatch batch;
    // Fewer than three points enclose no area, but unlike a sprite with a missing key the call
    // still changes the blend state.
    for (std::size_t n : {0u, 1u, 2u}) {
        const std::vector<Point> few(n, Point{1, 1});
        batch.polygon(few, red, true);
    }
    EXPECT_TRUE(batch.vertices.empty());
    EXPECT_TRUE(batch.open_additive); // the blend switch still happened

    const std::vector<Point> square = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // The square becomes triangles (0, 1, 2) and (0, 2, 3) with unshared vertices, 3 x (4 - 2) =
    // 6, so vertex 3 repeats the first point.
    batch.polygon(square, red, false);
    ASSERT_EQ(batch.vertices.size(), 6u);
    EXPECT_THAT(batch.indices, ElementsAre(0, 1, 2, 3, 4, 5));
    EXPECT_EQ(batch.open_indices, 6u);
    expect_pos(batch.vertices[3], 0, 0);
    expect_pos(batch.vertices[4], 1, 1);
    expect_pos(batch.vertices[5], 0, 1);
    EXPECT_EQ(batch.vertices[5].aux, (std::array<float, 4>{6, 0, 0, 0}));
}

TEST(DrawBatch, StraightPolylineHasNoJoins) {
    DrawBatch batch;
    const std::vector<Point> path = {{0, 0}, {10, 0}, {20, 0}};
    // The last argument multiplies both alphas: 0.8 x 0.5 = 0.4 and 0.5 x 0.5 = 0.25. aux[1] is -1
    // on the right edge and 1 on the left.
    batch.polyline(path, 2, 0.25f, red, blue, 0.5f);
    ASSERT_EQ(batch.vertices.size(), 8u);
    // Quad j: R_j, L_j, L_j+1, R_j+1.
    expect_pos(batch.vertices[0], 0, -2);
    expect_pos(batch.vertices[1], 0, 2);
    expect_pos(batch.vertices[2], 10, 2);
    expect_pos(batch.vertices[3], 10, -2);
    expect_pos(batch.vertices[6], 20, 2);
    expect_pos(batch.vertices[7], 20, -2);
    EXPECT_EQ(batch.vertices[0].aux, (std::array<float, 4>{4, -1, 0.25f, 0}));
    EXPECT_EQ(batch.vertices[1].aux, (std::array<float, 4>{4, 1, 0.25f, 0}));
    EXPECT_FLOAT_EQ(batch.vertices[0].color[3], 0.4f);
    EXPECT_FLOAT_EQ(batch.vertices[0].color2[3], 0.25f);
}

TEST(DrawBatch, SharpPolylineTurnStretchesTheMiterAndAddsAJoin) {
    DrawBatch batch;
    const std::vector<Point> path = {{0, 0}, {10, 0}, {10, 10}};
    batch.polyline(path, 2, 0.5f, red, blue, 1);
    ASSERT_EQ(batch.vertices.size(), 12u); // two band quads, one cap disc
    // The turn is 90 degrees, so the offset grows by 1 / cos(45 degrees), about 1.414, to keep the
    // band's width. The left middle point comes out at (8, 2).
    const float k = 1.0f / std::cos(3.14159265f / 4);
    // t = unit(1, 1), n = (-t.y, t.x); the middle left point is p + hw k n.
    expect_pos(batch.vertices[2], 10 - 2 * k * std::sqrt(0.5f), 2 * k * std::sqrt(0.5f));
    const SceneVertex& join = batch.vertices[8];
    EXPECT_EQ(join.aux, (std::array<float, 4>{8, 2, 1, 0}));
    expect_pos(join, 10 - 3.5f, -3.5f);
}

// Going straight back makes the incoming and outgoing directions cancel, leaving no tangent to
// normalise. The incoming one gives the unstretched point (10, 2), and a join is still added.
TEST(DrawBatch, PolylineReversalUsesTheIncomingDirection) {
    DrawBatch batch;
    const std::vector<Point> path = {{0, 0}, {10, 0}, {0, 0}};
    batch.polyline(path, 2, 0, red, red, 1);
    ASSERT_EQ(batch.vertices.size(), 12u);
    expect_pos(batch.vertices[2], 10, 2); // L_1 along d_in = (1, 0)
    EXPECT_EQ(batch.vertices[8].aux[0], 8);
}

// Batch alpha and argument are both 0.5. The scaled band multiplies by both, 0.8 x 0.5 x 0.5 =
// 0.2; the unscaled one leaves out the batch alpha, 0.8 x 0.5 = 0.4.
TEST(DrawBatch, TheTwoPolylineReadingsDifferOnlyInTheBand) {
    const std::vector<Point> path = {{0, 0}, {10, 0}, {10, 10}};
    DrawBatch scaled, unscaled;
    scaled.alpha = unscaled.alpha = 0.5f;
    scaled.polyline(path, 2, 0.5f, red, blue, 0.5f);
    unscaled.polyline_unscaled_band(path, 2, 0.5f, red, blue, 0.5f);
    EXPECT_FLOAT_EQ(scaled.vertices[0].color[3], 0.2f);
    EXPECT_FLOAT_EQ(unscaled.vertices[0].color[3], 0.4f);
    EXPECT_FLOAT_EQ(unscaled.vertices[0].color2[3], 0.25f);
    // Both joins are batch-scaled.
    EXPECT_FLOAT_EQ(scaled.vertices[8].color[3], 0.2f);
    EXPECT_FLOAT_EQ(unscaled.vertices[8].color[3], 0.2f);
    EXPECT_FLOAT_EQ(unscaled.vertices[8].color2[3], 0.125f);
}

TEST(DrawBatch, WarmBatchDoesNotReallocate) {
    const TextureAtlas atlas = small_atlas();
    const std::vector<Point> path = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    DrawBatch batch;
    // An iteration yields six quads: the sprite, three band quads and two joins. That makes 3000 x
    // 24 = 72000 vertices, more than the 65536 a new batch must have room for, so the second frame
    // keeps its pointers only if clear retains the grown capacity.
    auto frame = [&] {
        batch.clear();
        for (int i = 0; i < 3000; ++i) {
            // The alternating flag splits the runs into 3001 segments, so that vector grows too.
            batch.sprite(atlas, AtlasKey::of(AtlasKeyKind::ApproachCircle), {1, 1}, {2, 2}, 0, white, i % 2, 0, 0,
                         0, 1, 1);
            batch.polyline(path, 2, 0.1f, red, blue, 1);
        }
        batch.end_segment();
    };
    frame();
    const auto* vertices = batch.vertices.data();
    const auto* indices = batch.indices.data();
    const auto* segments = batch.segments.data();
    frame();
    EXPECT_EQ(batch.vertices.data(), vertices);
    EXPECT_EQ(batch.indices.data(), indices);
    EXPECT_EQ(batch.segments.data(), segments);
}

} // namespace
} // namespace quillon
