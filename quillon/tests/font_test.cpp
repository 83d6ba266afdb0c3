/*
 * Loads the embedded fonts and checks what comes out: glyph metrics and atlas bitmaps from
 * load_font, fixed-size digit cells from load_counter_font, and the raster and scale
 * raster_for_size picks for a text size. Expected numbers come from the fonts' own units or from
 * FreeType directly, and invalid bytes must come back as an error value.
 */
#include "quillon/lib/font.hpp"

#include "quillon/lib/embedded.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace quillon {
namespace {

// Both figures are shares of the ascender to descender span, so they differ by 100: 83.25 -
// (-16.75).
TEST(LoadFont, Exo2MetricsGiveThePercentages) {
    for (FontFace face : {FontFace::Exo2SemiBold, FontFace::Exo2Bold, FontFace::Exo2Light, FontFace::Exo2Regular}) {
        auto font = load_font(embedded_font(face), static_cast<std::uint8_t>(face));
        ASSERT_TRUE(font) << font.error().message();
        EXPECT_FLOAT_EQ(font->glyphs.ascent_pct, 83.25f);
        EXPECT_FLOAT_EQ(font->glyphs.descent_pct, -16.75f);
    }
}

TEST(LoadFont, DisplayFaceMetricsComeFromTheEmbeddedFont) {
    const auto bytes = embedded_font(FontFace::Display);
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "OTTO"); // CFF outlines
    FT_Library lib;
    ASSERT_EQ(FT_Init_FreeType(&lib), 0);
    FT_Face face;
    // FreeType does not copy the memory it is given, so bytes has to stay alive until
    // FT_Done_Face.
    ASSERT_EQ(FT_New_Memory_Face(lib, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face), 0);
    // The descender is negative below the baseline, so subtracting it adds its depth: 800 and -200
    // would give a span of 1000 and an ascent of 80.
    const float span = static_cast<float>(face->ascender - face->descender);
    const float ascent = face->ascender * 100.0f / span;
    FT_Done_Face(face);
    FT_Done_FreeType(lib);

    auto font = load_font(bytes, 3);
    ASSERT_TRUE(font);
    EXPECT_FLOAT_EQ(font->glyphs.ascent_pct, ascent);
    EXPECT_FLOAT_EQ(font->glyphs.ascent_pct - font->glyphs.descent_pct, 100.0f);
}

TEST(LoadFont, RasterisesTheGlyphSetAtThreeSizes) {
    auto font = load_font(embedded_font(FontFace::Exo2Bold), 1);
    ASSERT_TRUE(font);
    // Every character of the set exists in Exo 2; the space has no bitmap.
    EXPECT_EQ(font->glyphs.glyphs.size(), glyph_set.size() * 3);
    // The space stays in the glyph table for its advance but gets no atlas input, hence one fewer
    // at each of the three sizes.
    EXPECT_EQ(font->inputs.size(), (glyph_set.size() - 1) * 3);
    EXPECT_EQ(font->inputs.front().key, AtlasKey::glyph(1, U'A', 24));
    EXPECT_EQ(font->inputs.back().key, AtlasKey::glyph(1, U'&', 96));

    const GlyphMetrics* space = font->glyphs.glyph(U' ', 48);
    ASSERT_NE(space, nullptr);
    EXPECT_EQ(space->width, 0);
    EXPECT_EQ(space->height, 0);
    EXPECT_GT(space->advance, 0);

    // At 24 px the scale is 24 / 1200 font units; a capital sits on the baseline, its top above it.
    const GlyphMetrics* h = font->glyphs.glyph(U'H', 24);
    ASSERT_NE(h, nullptr);
    // y grows downwards from the baseline, so the top is negative and top plus height comes back
    // to about 0.
    EXPECT_LT(h->bearing_y, 0);
    EXPECT_NEAR(h->bearing_y + h->height, 0, 1);
    EXPECT_NEAR(h->height, 700 * 0.02, 2); // cap height of about 700 units
    const GlyphMetrics* h96 = font->glyphs.glyph(U'H', 96);
    // The advance scales by exactly 96 / 24 = 4, which would fail if it were rounded to whole
    // pixels at each size.
    EXPECT_NEAR(h96->advance, h->advance * 4, 1e-3);

    // Bitmaps are white, coverage in alpha.
    const AtlasInput& a = font->inputs.front();
    EXPECT_EQ(a.rgba.size(), std::size_t{a.width} * a.height * 4);
    bool covered = false;
    for (std::size_t i = 0; i < a.rgba.size(); i += 4) {
        EXPECT_EQ(a.rgba[i], 255);
        covered = covered || a.rgba[i + 3] == 255;
    }
    EXPECT_TRUE(covered);
    EXPECT_EQ(font->glyphs.glyph(U'é', 24), nullptr);
}

TEST(LoadFont, RefusesBytesThatAreNotAFont) {
    const std::uint8_t junk[] = {1, 2, 3, 4, 5, 6, 7, 8};
    auto font = load_font(junk, 0);
    ASSERT_FALSE(font);
    EXPECT_EQ(font.error().root(), "load ttf");
    auto counters = load_counter_font(junk);
    ASSERT_FALSE(counters);
    EXPECT_EQ(counters.error().root(), "load counter font");
}

// The rasters are 24, 48 and 96, and k = size / em scales the chosen one: 24.5 skips 24 and
// shrinks 48. Beyond 96 there is nothing larger, so 200 stretches 96 by about 2.08.
TEST(RasterForSize, PicksTheNearestLargerRaster) {
    struct Case {
        float size;
        std::uint32_t em;
        float k;
    } cases[] = {{24, 24, 1}, {12, 24, 0.5f}, {24.5f, 48, 24.5f / 48}, {48, 48, 1}, {200, 96, 200.0f / 96}};
    for (const auto& c : cases) {
        const RasterChoice r = raster_for_size(c.size);
        EXPECT_EQ(r.em, c.em) << c.size;
        EXPECT_FLOAT_EQ(r.k, c.k) << c.size;
    }
    // NaN still yields a usable raster, the largest.
    EXPECT_EQ(raster_for_size(std::nanf("")).em, 96u);
}

TEST(LoadCounterFont, ThirteenCellsWithTheZeroOnRow209) {
    auto cells = load_counter_font(embedded_font(FontFace::Exo2SemiBold));
    ASSERT_TRUE(cells) << cells.error().message();
    ASSERT_EQ(cells->size(), 13u);
    for (const auto& cell : *cells) {
        EXPECT_EQ(cell.width, 240u);
        EXPECT_EQ(cell.height, 240u);
        EXPECT_EQ(cell.rgba.size(), 240u * 240 * 4);
    }
    // Ink rows of '0': about 178 tall (the scale comes from its whole-pixel box at 100 px, so the
    // ink comes out a little shorter), resting on the baseline row 209.
    const auto& zero = (*cells)[0];
    // The starting values lie outside the cell, so the first inked pixel replaces them all.
    int top = -1, bottom = -1, left = 240, right = -1;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 240; ++x)
            if (zero.rgba[(y * 240 + x) * 4 + 3] > 0) {
                // Rows are scanned downwards, so the first inked row is the top and the last one
                // seen is the bottom.
                if (top < 0) top = y;
                bottom = y;
                left = std::min(left, x);
                right = std::max(right, x);
            }
    EXPECT_NEAR(bottom - top + 1, 178, 5);
    EXPECT_NEAR(bottom, 209, 3);
    // The middle of the 240 wide cell is 120; the slack is for side bearings, which can shift the
    // ink within its advance box.
    EXPECT_NEAR((left + right) / 2.0, 120, 6); // centred by its advance box
}

} // namespace
} // namespace quillon
