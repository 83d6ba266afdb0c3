/*
 * Checks text measuring and drawing against a small hand-made glyph table, so widths, ink bounds
 * and quad corners can be worked out by hand. Measuring is tested first by itself and then with an
 * embedded font. The drawing tests pass the same table with an atlas of chosen size and read the
 * vertices and blend flag left in the batch. No GPU takes part: a batch is inspected as plain
 * data.
 */
#include "quillon/draw/text.hpp"

#include "quillon/draw/draw_batch.hpp"
#include "quillon/lib/embedded.hpp"
#include "quillon/lib/texture_atlas.hpp"

#include <gtest/gtest.h>

namespace quillon {
namespace {

// A hand-made table: 'A' at em 24 (10 x 12 bitmap, 2 px left bearing, top 12 above the
// baseline, advance 11) and at em 48; a space; 'g' with a descender.
FontGlyphs table() {
    FontGlyphs g;
    g.ascent_pct = 80;
    g.descent_pct = -20;
    g.glyphs[FontGlyphs::glyph_slot(U'A', 24)] = {{100, 0, 110, 12}, 10, 12, 2, -12, 11};
    g.glyphs[FontGlyphs::glyph_slot(U'A', 48)] = {{0, 0, 20, 24}, 20, 24, 4, -24, 22};
    g.glyphs[FontGlyphs::glyph_slot(U' ', 24)] = {{}, 0, 0, 0, 0, 5};
    g.glyphs[FontGlyphs::glyph_slot(U'g', 24)] = {{200, 0, 208, 12}, 8, 12, 1, -8, 9};
    return g;
}

// Width is the sum of advances plus spacing between glyphs, with none after the last: "AA" at
// spacing 5 gives 11 + 5 + 11 = 27. The bottom is the lowest ink, so the 'g' gives -8 + 12 = 4.
// Text without a single glyph falls back to the descent, 24 x -20 / 100 = -4.8.
TEST(MeasureText, SumsAdvancesLessOneSpacing) {
    const FontGlyphs g = table();
    struct Case {
        const char* text;
        float size, spacing;
        TextExtent expected;
    } cases[] = {
        {"A", 24, 5, {11, -12, 0}},
        {"AA", 24, 5, {27, -12, 0}},
        {"A g", 24, 0, {25, -12, 4}},
        {"A", 12, 0, {5.5f, -6, 0}},       // em 24 scaled by 0.5
        {"A", 36, 0, {16.5f, -18, 0}},     // em 48 scaled by 0.75
        {"\xC3\xA9" "A#", 24, 1, {11, -12, 0}}, // characters without glyphs take no room
        {"", 24, 3, {0, 0, -4.8f}},
        {"\xFF\xFE", 24, 3, {0, 0, -4.8f}},  // bytes that are not UTF-8
    };
    for (const auto& c : cases) {
        const TextExtent got = measure_text(g, c.text, c.size, c.spacing);
        EXPECT_FLOAT_EQ(got.width, c.expected.width) << c.text;
        EXPECT_FLOAT_EQ(got.top, c.expected.top) << c.text;
        EXPECT_FLOAT_EQ(got.bottom, c.expected.bottom) << c.text;
    }
    // A table with no glyphs and no descent set must yield zero, not a leftover value.
    EXPECT_FLOAT_EQ(measure_text(FontGlyphs{}, "A", 10, 0).bottom, 0);
}

TEST(MeasureText, EmptyTextWithExo2GivesItsDescent) {
    auto font = load_font(embedded_font(FontFace::Exo2SemiBold), 0);
    ASSERT_TRUE(font);
    // The expected value is -0.1675 of the size: 24 x -0.1675 = -4.02.
    EXPECT_NEAR(measure_text(font->glyphs, "", 24, 0).bottom, -4.02f, 1e-5);
    EXPECT_NEAR(measure_text(font->glyphs, "~~", 24, 0).bottom, -4.02f, 1e-5);
}

TEST(DrawText, CentresTheAdvanceBoxAndTheInk) {
    const FontGlyphs g = table();
    TextureAtlas atlas;
    atlas.width = 400;
    atlas.height = 100;
    DrawBatch batch;
    batch.alpha = 0.5f;
    batch.text(atlas, g, "A A", {100, 50}, 24, {1, 1, 1, 0.8f}, 2, true);
    // total = 3 x (advance + 2) = 11+2 + 5+2 + 11+2 = 33; pen starts at 100 - (33 - 2) / 2.
    // Ink top -12, bottom 0: baseline = 50 + 6.
    ASSERT_EQ(batch.vertices.size(), 8u); // the space draws nothing
    // The pen is at 84.5. Size 24 matches the table's em, so glyph metrics apply unscaled.
    const float pen = 100 - 15.5f;
    const SceneVertex& q0 = batch.vertices[0];
    EXPECT_FLOAT_EQ(q0.pos[0], pen + 2);
    EXPECT_FLOAT_EQ(q0.pos[1], 56 - 12);
    // Vertex 2 is the corner opposite vertex 0: left bearing 2 plus bitmap width 10, down to the
    // baseline at 56.
    EXPECT_FLOAT_EQ(batch.vertices[2].pos[0], pen + 12);
    EXPECT_FLOAT_EQ(batch.vertices[2].pos[1], 56);
    EXPECT_FLOAT_EQ(batch.vertices[4].pos[0], pen + 20 + 2); // second 'A' after 13 + 7
    // Atlas pixels become fractions of 400 x 100, so x 100 gives 0.25 and y 12 gives 0.12.
    EXPECT_EQ(q0.uv, (std::array<float, 4>{0.25f, 0, 0, 0}));
    EXPECT_EQ(batch.vertices[2].uv, (std::array<float, 4>{110.0f / 400, 0.12f, 0, 0}));
    // The batch's alpha multiplies the colour's: 0.5 x 0.8.
    EXPECT_FLOAT_EQ(q0.color[3], 0.4f);
    EXPECT_EQ(q0.aux, (std::array<float, 4>{}));
    EXPECT_TRUE(batch.open_additive);
}

// The additive flag is requested in both calls but must stay off, because nothing was appended
// that needs it.
TEST(DrawText, TextWithoutGlyphsDrawsNothingAndKeepsTheBlendState) {
    const FontGlyphs g = table();
    TextureAtlas atlas;
    atlas.width = atlas.height = 64;
    DrawBatch batch;
    batch.text(atlas, g, "###", {0, 0}, 24, {1, 1, 1, 1}, 0, true);
    batch.text(atlas, g, "", {0, 0}, 24, {1, 1, 1, 1}, 0, true);
    EXPECT_TRUE(batch.vertices.empty());
    EXPECT_FALSE(batch.open_additive);
}

} // namespace
} // namespace quillon
