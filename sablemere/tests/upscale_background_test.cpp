// A real background through the renderer's path: Chocobo's 1020 × 758 picture covers a
// 1920 × 1080 screen under FSR, handed to the atlas build by the GPU's image upscaler.

#include "quillon/lib/atlas_key.hpp"
#include "quillon/lib/build_atlas.hpp"
#include "quillon/lib/image_file.hpp"
#include "sablemere/render/anime4k_chain.hpp"
#include "sablemere/render/upscale_image.hpp"
#include "sablemere/render/upscaler.hpp"
#include "sablemere/tests/upscale_gpu.hpp"

#include "tools/testing/fixtures.hpp"

#include <gtest/gtest.h>

namespace sablemere::render {
namespace {

using quillon::UpscaleMode;

TEST(UpscaleBackgroundOnGpu, ChocoboCoversAFullHdScreenOpaqueAndGoesIntoTheAtlas) {
    const auto path = lumo::testing::fixture("BeamPoints-OSU_BeatMaps/Songs/4392 Hyadain - Chocobo [no video]/chocobo.png");
    LUMO_REQUIRE_FIXTURE(path);
    std::unique_ptr<lumo::gpu::OffscreenSurface> surface;
    SABLEMERE_OPEN_GPU(surface);
    auto image = quillon::load_image_file(path);
    ASSERT_TRUE(image.has_value()) << image.error().message();
    ASSERT_EQ(image->width, 1020u);
    ASSERT_EQ(image->height, 758u);

    lumo::gpu::Device& device = surface->device();
    std::uint32_t calls = 0;
    // Wraps the GPU upscaler to count the calls: upscale_background() must hand the picture over
    // once and not in steps.
    const quillon::ImageUpscaler upscale = [&](quillon::RgbaImage i, UpscaleMode mode, std::uint32_t w,
                                               std::uint32_t h) {
        ++calls;
        return upscale_image(device, std::move(i), mode, w, h);
    };
    const UpscaleMode fsr{UpscaleMode::Kind::Fsr1};
    // To cover the screen the larger scale wins: 1920 / 1020 is about 1.882 and 1080 / 758 about
    // 1.425. 758 × 1.882 rounds to 1427, so the picture ends up taller than the screen and the
    // atlas build crops it.
    auto covered = quillon::upscale_background(std::move(*image), fsr, 1920, 1080, device.max_texture_size(), upscale);
    ASSERT_TRUE(covered);
    EXPECT_EQ(calls, 1u);
    ASSERT_EQ(covered->width, 1920u);
    ASSERT_EQ(covered->height, 1427u);
    // Alpha is the fourth byte of a pixel, so the walk starts at 3 and goes on in steps of 4.
    for (std::size_t i = 3; i < covered->rgba.size(); i += 4) ASSERT_EQ(covered->rgba[i], 255) << "pixel " << i / 4;

    quillon::NoSkinTextures no_skin;
    auto atlas = quillon::build_atlas(std::move(*covered), true, 16.0f / 9.0f, std::nullopt, no_skin, 8192, std::nullopt);
    ASSERT_TRUE(atlas.has_value()) << atlas.error().message();
    const auto* region = atlas->region(quillon::AtlasKey::of(quillon::AtlasKeyKind::Background));
    ASSERT_NE(region, nullptr);
    // Cropped to the screen's aspect: 1920 × 1080 of the atlas's pixels.
    EXPECT_NEAR(region->x1 - region->x0, 1920.0f, 0.5f);
    EXPECT_NEAR(region->y1 - region->y0, 1080.0f, 0.5f);
}

TEST(UpscaleBackgroundOnGpu, NeonGlowStarDoublesUnderAnime4kCaSmallWithTheStandInNetworks) {
    const auto path = lumo::testing::fixture("mezleca-osu-stuff/data/osu/Songs/2190181 glass beach - neon glow/sb/star.png");
    LUMO_REQUIRE_FIXTURE(path);
    std::unique_ptr<lumo::gpu::OffscreenSurface> surface;
    SABLEMERE_OPEN_GPU(surface);
    auto image = quillon::load_image_file(path);
    ASSERT_TRUE(image.has_value()) << image.error().message();
    ASSERT_EQ(image->width, 480u);
    const auto mode = UpscaleMode::anime4k(quillon::Anime4kPreset::Ca, quillon::Anime4kSize::S);
    // Ca at S asks for the denoising upscale at S, which runs Vl, and for restore at S, which runs
    // M. Stage 0 is the clamp.
    const auto stages = anime4k_stages(mode.preset, mode.size);
    ASSERT_EQ(stages.size(), 3u);
    EXPECT_EQ(stages[1].stage, Anime4kStage::UpscaleDenoise);
    EXPECT_EQ(stages[1].run, quillon::Anime4kSize::Vl);
    EXPECT_EQ(stages[2].stage, Anime4kStage::Restore);
    EXPECT_EQ(stages[2].run, quillon::Anime4kSize::M);

    // The copy is needed because image is moved away by the next call, while its alpha is still
    // compared below.
    const quillon::RgbaImage source = *image;
    // 960 is twice 480, the size the chain itself produces, so no further scaling is needed.
    const auto big = upscale_image(surface->device(), std::move(*image), mode, 960, 960);
    ASSERT_EQ(big.width, 960u);
    ASSERT_EQ(big.height, 960u);
    // The star keeps its shape: the alpha of each source pixel lives on in its 2 × 2 block.
    int worst = 0;
    // Steps of 7 give 69 × 69 samples instead of 480 × 480. The top left pixel of each 2 × 2 block
    // is compared: source pixel (7, 0) has its alpha at byte 31 and its partner (14, 0) in big at
    // byte 59.
    for (std::uint32_t y = 0; y < 480; y += 7)
        for (std::uint32_t x = 0; x < 480; x += 7) {
            const int a = source.rgba[(y * 480 + x) * 4 + 3];
            const int b = big.rgba[((2 * y) * 960 + 2 * x) * 4 + 3];
            worst = std::max(worst, std::abs(a - b));
        }
    // About a quarter of the alpha range: edges may get sharper or softer, but an opaque pixel
    // cannot turn clear.
    EXPECT_LE(worst, 64);
}

} // namespace
} // namespace sablemere::render
