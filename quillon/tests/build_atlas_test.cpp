/*
 * These tests run build_atlas and gather_fixed_inputs on small flat-coloured images and check
 * where each entry lands, which bytes are stored and what is printed to stderr. Skin textures go
 * in through a FakeSkin, which also records the entries handed back, so both ends of that exchange
 * can be compared with the atlas. A texture's position in the skin's list is the number used in
 * AtlasKey::skin, which ties the two together. The order of the fixed inputs is pinned separately
 * from their packed sizes. The last test changes the environment and working directory of the
 * whole process and must put them back.
 */
#include "quillon/lib/build_atlas.hpp"

#include "quillon/lib/image_file.hpp"
#include "tools/testing/scoped_env.hpp"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <unistd.h>

namespace quillon {
namespace {

using ::testing::ElementsAre;
using ::testing::StartsWith;

// The colour is given with straight alpha, four bytes per pixel. Widening w to size_t before
// multiplying keeps the byte count from wrapping in 32 bits.
RgbaImage filled(std::uint32_t w, std::uint32_t h, std::array<std::uint8_t, 4> px) {
    RgbaImage image{std::vector<std::uint8_t>(std::size_t{w} * h * 4), w, h};
    for (std::size_t i = 0; i < image.rgba.size(); i += 4) std::copy(px.begin(), px.end(), image.rgba.begin() + i);
    return image;
}

using skin::AtlasSkinEntry;

// Stands in for a skin and counts both directions of the exchange.
class FakeSkin : public skin::AtlasTextureSource {
public:
    std::vector<skin::AtlasSkinImage> textures;
    int collected = 0;
    // One inner list per call, so the outer size shows how often entries were handed over, and no
    // call at all differs from a call with an empty list.
    std::vector<std::vector<AtlasSkinEntry>> accepted;
    std::vector<skin::AtlasSkinImage> collect_atlas_textures() override {
        ++collected;
        // Returns a copy, so the test's own textures stay as they were set up.
        return textures;
    }
    void accept_atlas_entries(std::vector<AtlasSkinEntry> entries) override { accepted.push_back(std::move(entries)); }
};

// A final newline adds no empty last element and empty text gives an empty list, so the size
// equals the number of printed lines.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

TEST(BuildAtlas, HoldsEveryFixedEntryAndTheSkin) {
    FakeSkin skin;
    skin.textures = {{"hitcircle", filled(64, 64, {255, 0, 0, 255})}, {"cursor", filled(30, 20, {0, 0, 255, 128})}};
    auto atlas = build_atlas(filled(1920, 1200, {90, 60, 30, 255}), true, 16.0f / 9, filled(300, 200, {1, 2, 3, 255}),
                             skin, 8192, StoryboardSlots{640, 360, true});
    ASSERT_TRUE(atlas) << atlas.error().message();
    // The limit passed in is 8192, so this also pins that the atlas does not simply take the
    // largest width allowed.
    EXPECT_EQ(atlas->width, 4096u);
    EXPECT_EQ(atlas->pixels.size(), std::size_t{atlas->width} * atlas->height * 4);

    // A missing key gives -1 x -1, which no real entry can have, so it shows up as a size mismatch
    // instead of a null dereference.
    auto size_of = [&](AtlasKey key) {
        const AtlasRegion* r = atlas->region(key);
        return r ? std::pair{r->x1 - r->x0, r->y1 - r->y0} : std::pair{-1.0f, -1.0f};
    };
    using Size = std::pair<float, float>;
    // The 1920 x 1200 source is cut to the 16:9 aspect: 1920 / (16 / 9) = 1080 rows.
    EXPECT_EQ(size_of(AtlasKey::of(AtlasKeyKind::Background)), (Size{1920, 1080}));
    EXPECT_EQ(size_of(AtlasKey::of(AtlasKeyKind::BackgroundBlurred)), (Size{1920, 1080}));
    EXPECT_EQ(size_of(AtlasKey::of(AtlasKeyKind::Avatar)), (Size{200, 200}));
    EXPECT_EQ(size_of(AtlasKey::of(AtlasKeyKind::Storyboard)), (Size{640, 360}));
    EXPECT_EQ(size_of(AtlasKey::of(AtlasKeyKind::StoryboardForeground)), (Size{640, 360}));
    EXPECT_EQ(size_of(AtlasKey::of(AtlasKeyKind::CursorTrail)), (Size{10, 10}));
    EXPECT_EQ(size_of(AtlasKey::of(AtlasKeyKind::RepeatEdge)), (Size{200, 200}));
    EXPECT_EQ(size_of(AtlasKey::of(AtlasKeyKind::ApproachCircle)), (Size{256, 256}));
    EXPECT_EQ(size_of(AtlasKey::of(AtlasKeyKind::ModIconBg)), (Size{135, 100}));
    for (std::uint16_t i = 0; i < 14; ++i) EXPECT_EQ(size_of(AtlasKey::mod_icon(i)), (Size{120, 84})) << i;
    for (char c = '0'; c <= '9'; ++c) EXPECT_EQ(size_of(AtlasKey::counter_digit(c)), (Size{240, 240}));
    for (auto kind : {AtlasKeyKind::CounterDot, AtlasKeyKind::CounterPercent, AtlasKeyKind::CounterX})
        EXPECT_EQ(size_of(AtlasKey::of(kind)), (Size{240, 240}));
    EXPECT_EQ(size_of(AtlasKey::skin(0)), (Size{64, 64}));
    EXPECT_EQ(size_of(AtlasKey::skin(1)), (Size{30, 20}));

    // Glyph tables in load order with their regions filled in.
    for (FontFace face : {FontFace::Exo2SemiBold, FontFace::Exo2Bold, FontFace::Exo2Light, FontFace::Display,
                          FontFace::Exo2Regular}) {
        // The face's enum value doubles as the weight in glyph keys, so the font table and the
        // atlas can be asked for the same glyph.
        const auto weight = static_cast<std::uint8_t>(face);
        const FontGlyphs& glyphs = atlas->font(face);
        for (std::uint32_t em : raster_sizes) {
            const GlyphMetrics* g = glyphs.glyph(U'G', em);
            ASSERT_NE(g, nullptr);
            ASSERT_NE(atlas->region(AtlasKey::glyph(weight, U'G', em)), nullptr);
            // The glyph table carries its own copy of the region; it has to match the atlas
            // exactly, or text would sample the wrong pixels.
            EXPECT_EQ(g->region, *atlas->region(AtlasKey::glyph(weight, U'G', em)));
            EXPECT_EQ(g->region.x1 - g->region.x0, g->width);
        }
        // A space has a glyph entry but no pixels, so its region stays all zero.
        EXPECT_EQ(glyphs.glyph(U' ', 24)->region, AtlasRegion{});
    }
    EXPECT_FLOAT_EQ(atlas->fonts[0].ascent_pct, 83.25f);

    // The skin was asked once and told where its textures went.
    EXPECT_EQ(skin.collected, 1);
    ASSERT_EQ(skin.accepted.size(), 1u);
    // The first number in each texture is its index in the collected list, the same one
    // AtlasKey::skin takes; width and height follow.
    EXPECT_THAT(skin.accepted[0], ElementsAre(AtlasSkinEntry{"hitcircle", {0, 64, 64, 1.0f}},
                                              AtlasSkinEntry{"cursor", {1, 30, 20, 1.0f}}));

    // Stored premultiplied: the half-transparent blue skin texture.
    const AtlasRegion cursor = *atlas->region(AtlasKey::skin(1));
    const std::uint8_t* px = &atlas->pixels[(static_cast<std::size_t>(cursor.y0) * atlas->width + cursor.x0) * 4];
    // Blue 255 at alpha 128 is stored as 255 * 128 / 255 = 128, and alpha itself is unchanged.
    EXPECT_EQ((std::array<std::uint8_t, 4>{px[0], px[1], px[2], px[3]}), (std::array<std::uint8_t, 4>{0, 0, 128, 128}));

    // Only skin indices 0 and 1 exist here, so index 9 exercises the fallback for unknown keys:
    // zero rectangles, not an error.
    EXPECT_EQ(atlas->region_or_zero(AtlasKey::skin(9)), AtlasRegion{});
    EXPECT_EQ(atlas->ink_or_zero(AtlasKey::skin(9)), InkRect{});
    EXPECT_EQ(atlas->ink_or_zero(AtlasKey::of(AtlasKeyKind::Storyboard)), (InkRect{0, 0, 640, 360}));
}

TEST(BuildAtlas, FixedInputsInTheirOrder) {
    // With the last storyboard field false there is no foreground entry, so the glyphs start right
    // after the storyboard at index 4.
    auto fixed = gather_fixed_inputs(filled(40, 40, {1, 1, 1, 255}), false, 1.0f, filled(8, 8, {2, 2, 2, 255}),
                                     StoryboardSlots{4, 4, false});
    ASSERT_TRUE(fixed);
    const auto& in = fixed->inputs;
    // Stops the test before the n - 32 index below could wrap around on a short list.
    ASSERT_GT(in.size(), 40u);
    EXPECT_EQ(in[0].key, AtlasKey::of(AtlasKeyKind::Background));
    EXPECT_EQ(in[1].key, AtlasKey::of(AtlasKeyKind::BackgroundBlurred));
    EXPECT_EQ(in[2].key, AtlasKey::of(AtlasKeyKind::Avatar));
    EXPECT_EQ(in[3].key, AtlasKey::of(AtlasKeyKind::Storyboard));
    EXPECT_EQ(in[4].key, AtlasKey::glyph(1, U'A', 24)); // Exo 2 Bold is loaded first
    const std::size_t n = in.size();
    EXPECT_EQ(in[n - 1].key, AtlasKey::of(AtlasKeyKind::ModIconBg));
    EXPECT_EQ(in[n - 2].key, AtlasKey::mod_icon(13));
    // The tail is counted backwards because the number of glyphs before it may change. Fourteen
    // mod icons fill n - 15 to n - 2, and ten digits fill n - 31 to n - 22, followed by the three
    // counter symbols ending at n - 19.
    EXPECT_EQ(in[n - 15].key, AtlasKey::mod_icon(0));
    EXPECT_EQ(in[n - 16].key, AtlasKey::of(AtlasKeyKind::ApproachCircle));
    EXPECT_EQ(in[n - 18].key, AtlasKey::of(AtlasKeyKind::CursorTrail));
    EXPECT_EQ(in[n - 19].key, AtlasKey::of(AtlasKeyKind::CounterX));
    EXPECT_EQ(in[n - 31].key, AtlasKey::counter_digit('0'));
    EXPECT_EQ(in[n - 32].key, AtlasKey::glyph(4, U'&', 96)); // Exo 2 Regular last
    // The mod icons are grey with alpha, decoded to white letters.
    EXPECT_EQ(in[n - 15].rgba[0], in[n - 15].rgba[1]);
}

// An empty radius means no blur. The cases pin the edge: 10 x 10 still gives 1, while 9 x 9 or a
// side of one pixel gives none.
TEST(BuildAtlas, BlurRadiusFollowsTheWidth) {
    struct Case {
        std::uint32_t w, h;
        std::optional<std::uint32_t> r;
    } cases[] = {{1920, 1080, 14}, {600, 400, 4}, {2560, 1440, 18}, {9, 9, std::nullopt}, {100, 1, std::nullopt},
                 {1, 100, std::nullopt}, {10, 10, 1}};
    for (const auto& c : cases) EXPECT_EQ(background_blur_radius(c.w, c.h), c.r) << c.w << "x" << c.h;

    // A tiny background's blurred entry is an exact copy.
    auto fixed = gather_fixed_inputs(filled(9, 9, {5, 6, 7, 200}), false, 1.0f, std::nullopt, std::nullopt);
    ASSERT_TRUE(fixed);
    // Inputs 0 and 1 are the background and its blurred version; comparing the whole buffers
    // covers alpha as well as colour.
    EXPECT_EQ(fixed->inputs[0].rgba, fixed->inputs[1].rgba);
}

TEST(BuildAtlas, ShrinksOnlyTheSkinUntilItFits) {
    FakeSkin skin;
    skin.textures = {{"big", filled(2000, 330, {255, 255, 255, 255})}};
    // Without the skin the fixed entries fill about 1800 rows of a 2048 atlas; a 2000 x 330 texture
    // needs three shrinks (to 73 %) to fit below them.
    ::testing::internal::CaptureStderr();
    auto atlas = build_atlas(std::nullopt, false, 1.0f, std::nullopt, skin, 2048, std::nullopt);
    const auto err = lines(::testing::internal::GetCapturedStderr());
    ASSERT_TRUE(atlas) << atlas.error().message();
    ASSERT_GE(err.size(), 1u);
    // Guards the three fixed indices read below.
    ASSERT_GE(err.size(), 3u);
    const std::string prefix = "atlas: 2048x2048 overflow at max_dim 2048, downscaling skin textures to ";
    EXPECT_EQ(err[0], prefix + "90%");
    EXPECT_EQ(err[1], prefix + "81%");
    // The steps compound: 0.9 * 0.9 = 0.81, and 0.81 * 0.9 = 0.729, printed as 73%.
    EXPECT_EQ(err[2], prefix + "73%");
    float scale = 1.0f;
    for (const auto& line : err) {
        // Repeats the float multiplication step by step so the rounding agrees, and checks any
        // further lines beyond the first three.
        scale *= 0.9f;
        EXPECT_EQ(line, prefix + fmt::format("{:.0f}%", scale * 100.0f));
    }
    // Entries are handed over once, after the fit succeeds, and not for each attempt that
    // overflowed.
    ASSERT_EQ(skin.accepted.size(), 1u);
    const skin::SkinTexture& entry = skin.accepted[0][0].texture;
    EXPECT_LT(entry.width, 2000u);
    const AtlasRegion* r = atlas->region(AtlasKey::skin(0));
    ASSERT_NE(r, nullptr);
    // The size told to the skin must be the shrunk one actually packed, not the original 2000 x
    // 330.
    EXPECT_EQ(r->x1 - r->x0, static_cast<float>(entry.width));
    EXPECT_EQ(r->y1 - r->y0, static_cast<float>(entry.height));
    EXPECT_EQ(atlas->width, 2048u);
    // Shrunk from the original pixels, not from the copy the first attempt packed.
    const auto centre = (static_cast<std::size_t>((r->y0 + r->y1) / 2) * atlas->width +
                         static_cast<std::size_t>((r->x0 + r->x1) / 2)) * 4;
    // Opaque white stays 255 through both resizing and premultiplying, so any other value here
    // means pixels were lost or misplaced.
    EXPECT_EQ(std::vector<std::uint8_t>(atlas->pixels.begin() + centre, atlas->pixels.begin() + centre + 4),
              (std::vector<std::uint8_t>{255, 255, 255, 255}));
}

TEST(BuildAtlas, FailsWhenEvenTheFixedEntriesDoNotFit) {
    FakeSkin skin;
    skin.textures = {{"a", filled(50, 50, {1, 1, 1, 255})}};
    ::testing::internal::CaptureStderr();
    // At a limit of 256 the fixed images alone are too large, so no amount of skin shrinking can
    // help.
    auto atlas = build_atlas(std::nullopt, false, 1.0f, std::nullopt, skin, 256, std::nullopt);
    ::testing::internal::GetCapturedStderr();
    ASSERT_FALSE(atlas);
    EXPECT_THAT(atlas.error().message(), StartsWith("atlas: the fixed images do not fit"));
    // A failed build must not tell the skin about regions that do not exist.
    EXPECT_TRUE(skin.accepted.empty());
}

TEST(BuildAtlas, DebugLinesAndDump) {
    namespace fs = std::filesystem;
    // A folder of this run's own: another run of the test at the same time must not share it.
    const lumo::testing::TempDir temp;
    const fs::path& dir = temp.path();
    ASSERT_FALSE(dir.empty());
    const fs::path previous = fs::current_path();
    // The dump goes to the working directory, so the test moves into its own folder first and
    // remembers where it was.
    fs::current_path(dir);
    setenv("ATLAS_DEBUG", "", 1);
    setenv("ATLAS_DUMP", "1", 1);
    NoSkinTextures skin;
    ::testing::internal::CaptureStderr();
    auto atlas = build_atlas(std::nullopt, false, 1.0f, std::nullopt, skin, 8192, std::nullopt);
    const auto err = lines(::testing::internal::GetCapturedStderr());
    // The environment and directory are restored before the first ASSERT after the build, since a
    // failing ASSERT returns at once and would leave them changed for later tests.
    unsetenv("ATLAS_DEBUG");
    unsetenv("ATLAS_DUMP");
    fs::current_path(previous);
    ASSERT_TRUE(atlas);
    // Four debug lines, one for each sampled key, and then the dump message.
    ASSERT_EQ(err.size(), 5u);
    // The digit is printed as its character code: '5' is 53.
    EXPECT_THAT(err[0], StartsWith("ATLAS CounterDigit(53): rect=("));
    EXPECT_THAT(err[1], StartsWith("ATLAS Glyph { weight: 1, c: 'G', em: 24 }: rect=("));
    EXPECT_THAT(err[2], StartsWith("ATLAS Glyph { weight: 1, c: 'G', em: 96 }: rect=("));
    EXPECT_THAT(err[3], StartsWith("ATLAS Glyph { weight: 0, c: '5', em: 48 }: rect=("));
    const AtlasRegion r = *atlas->region(AtlasKey::counter_digit('5'));
    EXPECT_THAT(err[0], StartsWith(fmt::format("ATLAS CounterDigit(53): rect=({},{},{},{}) ink=(", r.x0, r.y0, r.x1, r.y1)));
    EXPECT_EQ(err[4], fmt::format("atlas dumped: {}x{}", atlas->width, atlas->height));
    auto dumped = load_image_file(dir / "atlas_dump.png");
    ASSERT_TRUE(dumped);
    // The file holds the stored bytes unchanged, so its colours are premultiplied like those in
    // the atlas.
    EXPECT_TRUE(std::ranges::equal(dumped->rgba, atlas->pixels));
}

} // namespace
} // namespace quillon
