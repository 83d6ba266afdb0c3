#include "quillon/lib/atlas_pack.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace quillon {
namespace {

AtlasInput solid(AtlasKey key, std::uint32_t w, std::uint32_t h, std::array<std::uint8_t, 4> px = {255, 255, 255, 255}) {
    AtlasInput in{key, std::vector<std::uint8_t>(std::size_t{w} * h * 4), w, h};
    for (std::size_t i = 0; i < in.rgba.size(); i += 4) std::copy(px.begin(), px.end(), in.rgba.begin() + i);
    return in;
}

TEST(PackRects, ShelvesWithGapsAndAPowerOfTwoHeight) {
    const std::vector<AtlasInput> inputs = {solid(AtlasKey::skin(0), 10, 10), solid(AtlasKey::skin(1), 20, 5),
                                            solid(AtlasKey::skin(2), 30, 30)};
    auto packed = pack_rects(inputs, 64);
    ASSERT_TRUE(packed);
    EXPECT_EQ(packed->regions.at(AtlasKey::skin(0)), (AtlasRegion{0, 0, 10, 10}));
    EXPECT_EQ(packed->regions.at(AtlasKey::skin(1)), (AtlasRegion{12, 0, 32, 5}));
    EXPECT_EQ(packed->regions.at(AtlasKey::skin(2)), (AtlasRegion{0, 12, 30, 42}));
    EXPECT_EQ(packed->width, 64u);
    EXPECT_EQ(packed->height, 64u);
    EXPECT_EQ(packed->pixels.size(), 64u * 64 * 4);
    // Gaps stay clear; placed pixels are copied.
    EXPECT_EQ(packed->pixels[(0 * 64 + 10) * 4 + 3], 0);
    EXPECT_EQ(packed->pixels[(12 * 64 + 29) * 4 + 3], 255);
}

TEST(PackRects, HeightIsAtLeastSixteen) {
    for (std::uint32_t h : {1u, 14u, 16u, 17u}) {
        const std::vector<AtlasInput> inputs = {solid(AtlasKey::skin(0), 1, h)};
        auto packed = pack_rects(inputs, 64);
        ASSERT_TRUE(packed);
        EXPECT_EQ(packed->height, h <= 16 ? 16u : 32u) << h;
    }
    auto empty = pack_rects({}, 64);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->height, 16u);
}

TEST(PackRects, InputWiderThanTheAtlasDoesNotFit) {
    const std::vector<AtlasInput> inputs = {solid(AtlasKey::skin(0), 65, 1)};
    EXPECT_FALSE(pack_rects(inputs, 64));
}

TEST(PackRects, SameKeyTwiceKeepsTheLaterPlace) {
    const std::vector<AtlasInput> inputs = {solid(AtlasKey::skin(0), 4, 4), solid(AtlasKey::skin(0), 4, 4)};
    auto packed = pack_rects(inputs, 64);
    ASSERT_TRUE(packed);
    EXPECT_EQ(packed->regions.size(), 1u);
    EXPECT_EQ(packed->regions.at(AtlasKey::skin(0)).x0, 6);
}

TEST(PackAtlas, WidensByDoublingUpToTheMaxSide) {
    struct Case {
        const char* name;
        std::uint32_t max_side, count, w, h;
        std::uint32_t expected_width; // 0: does not fit
    } cases[] = {
        {"the max side when below 4096", 2048, 2, 1000, 100, 2048},
        {"4096 first", 8192, 2, 3000, 100, 4096},
        {"an input wider than 4096", 8192, 1, 5000, 10, 8192},
        {"too tall at 4096, fits wider", 4500, 3, 1400, 2100, 4500},
        {"taller than the max side at any width", 8192, 1, 10, 9000, 0},
        {"wider than the max side", 8192, 1, 8193, 1, 0},
        {"no side at all", 0, 1, 1, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<AtlasInput> inputs;
        for (std::uint32_t i = 0; i < c.count; ++i) inputs.push_back(solid(AtlasKey::skin(i), c.w, c.h, {0, 0, 0, 0}));
        auto packed = pack_atlas(inputs, c.max_side);
        ASSERT_EQ(packed.has_value(), c.expected_width != 0);
        if (packed) {
            EXPECT_EQ(packed->width, c.expected_width);
            EXPECT_LE(packed->height, c.max_side);
        }
    }
}

TEST(Premultiply, RoundsHalfAwayFromZero) {
    const std::vector<AtlasInput> inputs = {solid(AtlasKey::skin(0), 1, 1, {200, 100, 50, 128})};
    auto packed = pack_rects(inputs, 16);
    ASSERT_TRUE(packed);
    EXPECT_EQ(packed->pixels[0], 100);
    EXPECT_EQ(packed->pixels[1], 50);
    EXPECT_EQ(packed->pixels[2], 25);
    EXPECT_EQ(packed->pixels[3], 128);
    struct Case {
        std::uint8_t c, a, expected;
    } cases[] = {{255, 255, 255}, {255, 0, 0}, {1, 128, 1}, {1, 127, 0}, {51, 5, 1}, {77, 255, 77}};
    for (const auto& c : cases) EXPECT_EQ(premultiply(c.c, c.a), c.expected) << int(c.c) << "," << int(c.a);
}

TEST(InkRect, BoundsPixelsAboveSixteen) {
    std::vector<std::uint8_t> rgba(8 * 12 * 4, 0);
    auto alpha = [&](int x, int y) -> std::uint8_t& { return rgba[(y * 8 + x) * 4 + 3]; };
    alpha(3, 4) = 255;
    alpha(5, 9) = 255;
    alpha(7, 0) = 16; // not above the threshold
    EXPECT_EQ(ink_rect(rgba, 8, 12), (InkRect{3, 4, 6, 10}));
    alpha(3, 4) = alpha(5, 9) = 10;
    EXPECT_EQ(ink_rect(rgba, 8, 12), (InkRect{0, 0, 8, 12}));
    EXPECT_EQ(ink_rect({}, 0, 0), (InkRect{0, 0, 0, 0}));
    alpha(0, 11) = 17;
    alpha(7, 2) = 17;
    EXPECT_EQ(ink_rect(rgba, 8, 12), (InkRect{0, 2, 8, 12}));
}

TEST(AtlasKey, DebugFormsAndEquality) {
    EXPECT_EQ(debug_string(AtlasKey::counter_digit(53)), "CounterDigit(53)");
    EXPECT_EQ(debug_string(AtlasKey::glyph(1, U'G', 24)), "Glyph { weight: 1, c: 'G', em: 24 }");
    EXPECT_EQ(debug_string(AtlasKey::glyph(0, U'\'', 48)), "Glyph { weight: 0, c: '\\'', em: 48 }");
    EXPECT_EQ(debug_string(AtlasKey::skin(4)), "Skin(4)");
    EXPECT_EQ(debug_string(AtlasKey::mod_icon(13)), "ModIcon(13)");
    EXPECT_EQ(debug_string(AtlasKey::of(AtlasKeyKind::StoryboardForeground)), "StoryboardForeground");
    EXPECT_EQ(AtlasKey::glyph(1, U'a', 24), AtlasKey::glyph(1, U'a', 24));
    EXPECT_NE(AtlasKey::glyph(1, U'a', 24), AtlasKey::glyph(1, U'a', 48));
    EXPECT_NE(AtlasKey::skin(1), AtlasKey::mod_icon(1));
}

} // namespace
} // namespace quillon
