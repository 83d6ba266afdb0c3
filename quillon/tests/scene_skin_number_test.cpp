// Numbers in a skin folder's digit images: layout, overlap, alignment and missing digits.

#include "quillon/scene/skin_number.hpp"

#include <gtest/gtest.h>

namespace quillon::scene::skin_number_test {
namespace {

// Digit d is Skin(d), (20 + d) × 40 pixels; '7' is missing; '4' is an @2x image.
DigitFont test_font(float overlap) {
    // A digit left out stays unset in the font, which is how the tests express a missing image.
    DigitFont font;
    for (std::uint32_t d = 0; d < 10; ++d) {
        if (d == 7) continue;
        // The widths differ by digit, so an expected advance also tells which image was measured:
        // at size 2, digit 1 gives 21 × 2 = 42 and the @2x 4 gives 24 / 2 × 2 = 24.
        font.digits[d] = skin::SkinTexture{d, 20 + d, 40, d == 4 ? 2.0f : 1.0f};
    }
    font.overlap = overlap;
    return font;
}

TextureAtlas digit_atlas() {
    TextureAtlas atlas;
    atlas.width = atlas.height = 256;
    // The atlas does hold a region for 7, so a 7 that isn't drawn is down to the font alone. The
    // regions can coincide because only positions and colour are checked.
    for (std::uint32_t d = 0; d < 10; ++d) atlas.regions[AtlasKey::skin(d)] = {0, 0, 16, 16};
    return atlas;
}

struct Quad {
    float x0, y0, x1, y1;
};

std::vector<Quad> quads(const DrawBatch& batch) {
    std::vector<Quad> out;
    // Each quad is four consecutive vertices, and the first and third are opposite corners.
    for (std::size_t i = 0; i + 3 < batch.vertices.size(); i += 4)
        out.push_back({batch.vertices[i].pos[0], batch.vertices[i].pos[1], batch.vertices[i + 2].pos[0],
                       batch.vertices[i + 2].pos[1]});
    return out;
}

TEST(SkinNumber, Layout) {
    const DigitFont font = test_font(0);
    struct Case {
        const char* text;
        // Holds only the glyphs that remain after missing digits are dropped; advances must have
        // the same length, since both are read with one index.
        std::vector<std::uint32_t> keys;
        std::vector<float> advances;  // at size 2
    };
    for (const Case& c : {
             Case{"", {}, {}},
             Case{"12", {1, 2}, {42, 44}},
             Case{"474", {4, 4}, {24, 24}},   // 7 missing; the @2x 4 is half as wide
             Case{"x9", {0, 9}, {40, 58}},    // a non-digit takes the 0
             Case{"4294967295", {4, 2, 9, 4, 9, 6, 2, 9, 5}, {24, 44, 58, 24, 58, 52, 44, 58, 50}},
         }) {
        const auto glyphs = layout_counter_glyphs(c.text, font, 2.0f);
        // Must stop the test on a mismatch, as the loop indexes the expected lists by glyph.
        ASSERT_EQ(glyphs.size(), c.keys.size()) << c.text;
        for (std::size_t i = 0; i < glyphs.size(); ++i) {
            EXPECT_EQ(glyphs[i].key, AtlasKey::skin(c.keys[i])) << c.text << " " << i;
            EXPECT_FLOAT_EQ(glyphs[i].advance, c.advances[i]) << c.text << " " << i;
            // The height stays in image pixels: neither size 2 nor the @2x scale of the 4 changes
            // it.
            EXPECT_EQ(glyphs[i].height, 40u);
        }
    }
    DigitFont none;
    EXPECT_TRUE(layout_counter_glyphs("123", none, 1).empty());
}

TEST(SkinNumber, DrawnRunCentredOrRightAligned) {
    const TextureAtlas atlas = digit_atlas();
    const DigitFont font = test_font(3);
    // "12" at size 0.5: advances 10.5 and 11; the overlap takes 1.5 between them: width 20.
    DrawBatch batch;
    // The point is the centre of the run: 100 ∓ 20 / 2 gives 90 to 110, and 50 ∓ 40 × 0.5 / 2
    // gives 40 to 60. The second digit starts at 90 + 10.5 - 1.5 = 99.
    EXPECT_EQ(draw_skin_number(batch, atlas, font, "12", {100, 50}, 0.5f, {1, 1, 1, 0.5f}), 2u);
    EXPECT_FLOAT_EQ(counter_run_width(layout_counter_glyphs("12", font, 0.5f), 3, 0.5f), 20.0f);
    auto q = quads(batch);
    ASSERT_EQ(q.size(), 2u);
    EXPECT_FLOAT_EQ(q[0].x0, 90.0f);
    EXPECT_FLOAT_EQ(q[0].x1, 100.5f);
    EXPECT_FLOAT_EQ(q[1].x0, 99.0f);
    EXPECT_FLOAT_EQ(q[1].x1, 110.0f);
    EXPECT_FLOAT_EQ(q[0].y0, 40.0f);
    EXPECT_FLOAT_EQ(q[0].y1, 60.0f);
    EXPECT_FLOAT_EQ(batch.vertices[0].color[3], 0.5f);

    DrawBatch right;
    EXPECT_EQ(draw_skin_number(right, atlas, font, "12", {100, 50}, 0.5f, {1, 1, 1, 1}, NumberAlign::Right), 2u);
    q = quads(right);
    // Here the point's x is the right edge, so the run starts at 100 - 20 = 80.
    EXPECT_FLOAT_EQ(q[0].x0, 80.0f);
    EXPECT_FLOAT_EQ(q[1].x1, 100.0f);

    // Nothing to draw: no sprite, no run.
    DrawBatch empty;
    EXPECT_EQ(draw_skin_number(empty, atlas, font, "777", {0, 0}, 1, {1, 1, 1, 1}), 0u);
    EXPECT_EQ(draw_skin_number(empty, atlas, font, "", {0, 0}, 1, {1, 1, 1, 1}), 0u);
    EXPECT_TRUE(empty.vertices.empty());
    // An empty run has no gaps, so the overlap must not affect its width.
    EXPECT_FLOAT_EQ(counter_run_width({}, 3, 1), 0.0f);
}

TEST(SkinNumber, ZeroTextureScaleStaysFinite) {
    DigitFont font;
    // Dividing the width by this scale would give infinity; the expected advance is the plain 30
    // pixels, as at scale 1.
    font.digits[1] = skin::SkinTexture{1, 30, 40, 0.0f};
    const auto glyphs = layout_counter_glyphs("1", font, 1);
    ASSERT_EQ(glyphs.size(), 1u);
    EXPECT_FLOAT_EQ(glyphs[0].advance, 30.0f);
}

} // namespace
} // namespace quillon::scene::skin_number_test
