// The sprite program on Mesa's off-screen OpenGL ES against a reference computed here: the
// quad's placement, rotation and flip, both blends over a destination with alpha, the
// sub-rectangle clear and the 4:3 column. A 64 × 48 target shows storyboard units / 10.

#include "sablemere/render/renderer.hpp"

#include "platform/gpu/offscreen_surface.hpp"
#include <gtest/gtest.h>

#include <cmath>

namespace {

namespace gpu = lumo::gpu;
using sablemere::render::SpriteDraw;
using sablemere::render::SpriteInstance;
using sablemere::render::SpriteRenderer;
using sablemere::render::SubRect;
using Px = std::array<float, 4>;  // premultiplied, 0..1

constexpr int W = 64, H = 48;

// A 32 × 32 image of four opaque quadrants: red, green (top), blue, white (bottom). Large
// enough that bilinear filtering mixes them only within a texel of the middle lines.
quillon::RgbaImage quadrants() {
    quillon::RgbaImage image{{}, 32, 32};
    const std::uint8_t colours[4][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const auto* c = colours[(y < 16 ? 0 : 2) + (x < 16 ? 0 : 1)];
            image.rgba.insert(image.rgba.end(), c, c + 4);
        }
    return image;
}

// The sprite's premultiplied output at a pixel centre, or none outside the quad or too close to
// an edge or a texel boundary for filtering to be ignored.
std::optional<Px> sprite_at(const SpriteInstance& s, float px, float py) {
    const float x = px * 10, y = py * 10;  // storyboard units
    const float dx = x - s.pos[0], dy = y - s.pos[1];
    const float c = std::cos(s.rotation), sn = std::sin(s.rotation);
    // Undo the clockwise rotation about the anchor.
    const float lx = dx * c + dy * sn + s.anchor[0] * s.size[0];
    const float ly = -dx * sn + dy * c + s.anchor[1] * s.size[1];
    const float margin = 15;  // 1.5 pixels
    for (float v : {lx, ly, lx - s.size[0] / 2, ly - s.size[1] / 2, lx - s.size[0], ly - s.size[1]})
        if (std::fabs(v) < margin) return std::nullopt;
    float u = lx / s.size[0], v = ly / s.size[1];
    if (u < 0 || u > 1 || v < 0 || v > 1) return Px{0, 0, 0, 0};
    if (s.flip[0] == 1) u = 1 - u;
    if (s.flip[1] == 1) v = 1 - v;
    const int i = (v < 0.5f ? 0 : 2) + (u < 0.5f ? 0 : 1);
    static const Px texels[4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 1}};
    const Px t = texels[i];
    const float a = s.color[3];
    return Px{t[0] * s.color[0] * a, t[1] * s.color[1] * a, t[2] * s.color[2] * a, t[3] * a};
}

Px over(Px src, Px dst) {
    Px out;
    for (int i = 0; i < 4; ++i) out[i] = src[i] + dst[i] * (1 - src[3]);
    return out;
}
Px additive(Px src, Px dst) {
    return {std::min(1.0f, src[0] + dst[0]), std::min(1.0f, src[1] + dst[1]), std::min(1.0f, src[2] + dst[2]), dst[3]};
}

class SpriteGpuTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto opened = gpu::OffscreenSurface::open();
        if (!opened) GTEST_SKIP() << "no off-screen OpenGL ES: " << opened.error().message();
        surface = std::move(*opened);
        device().set_error_handler([this](std::string_view m) { faults.emplace_back(m); });
        auto made = SpriteRenderer::create(device());
        ASSERT_TRUE(made.has_value()) << made.error().message();
        renderer.emplace(std::move(*made));
        ASSERT_TRUE(renderer->upload_texture("q", quadrants()));
        auto t = device().create_texture({"target", W, H});
        ASSERT_TRUE(t.has_value());
        target = *t;
    }
    void TearDown() override {
        renderer.reset();
        surface.reset();
    }
    gpu::Device& device() { return surface->device(); }
    std::vector<std::uint8_t> read() {
        auto pixels = device().read_pixels(target);
        EXPECT_TRUE(pixels.has_value());
        return pixels ? *pixels : std::vector<std::uint8_t>(W * H * 4);
    }
    // Every pixel against the reference; pixels it leaves open are skipped. The count compared.
    template <class Reference>
    int compare(const std::vector<std::uint8_t>& pixels, Reference reference, int tolerance = 2) {
        int compared = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                std::optional<Px> want = reference(x, y);
                if (!want) continue;
                ++compared;
                for (int c = 0; c < 4; ++c) {
                    const int got = pixels[(static_cast<std::size_t>(y) * W + x) * 4 + c];
                    const int expected = static_cast<int>(std::lround(std::clamp((*want)[c], 0.0f, 1.0f) * 255));
                    EXPECT_NEAR(got, expected, tolerance) << "pixel " << x << "," << y << " channel " << c;
                }
            }
        return compared;
    }

    std::unique_ptr<gpu::OffscreenSurface> surface;
    std::optional<SpriteRenderer> renderer;
    gpu::Texture target;
    std::vector<std::string> faults;
};

SpriteDraw sprite(SpriteInstance instance, bool add = false) {
    SpriteDraw d;
    d.texture = "q";
    d.instance = instance;
    d.additive = add;
    return d;
}

TEST_F(SpriteGpuTest, PlacementRotationFlipAndBothBlendsMatchTheReference) {
    const Px clear{0.2f, 0.4f, 0.6f, 0.5f};
    struct Case {
        const char* what;
        SpriteInstance instance;
        bool additive;
    };
    const Case cases[] = {
        {"centred", {{320, 240}, {300, 200}, {0.5f, 0.5f}, 0, {1, 1, 1, 1}, {0, 0}, {}}, false},
        {"quarter turn about the top left", {{320, 100}, {300, 200}, {0, 0}, 1.5707964f, {1, 1, 1, 1}, {0, 0}, {}}, false},
        {"a turn about the bottom right", {{400, 300}, {240, 160}, {1, 1}, 0.5f, {1, 1, 1, 1}, {0, 0}, {}}, false},
        {"flipped left-right inside the quad", {{100, 100}, {300, 200}, {0, 0}, 0, {1, 1, 1, 1}, {1, 0}, {}}, false},
        {"flipped both ways", {{100, 100}, {300, 200}, {0, 0}, 0, {1, 1, 1, 1}, {1, 1}, {}}, false},
        {"tinted and faded over", {{320, 240}, {400, 300}, {0.5f, 0.5f}, 0, {0.5f, 1, 0.25f, 0.5f}, {0, 0}, {}}, false},
        {"additive keeps the destination alpha", {{320, 240}, {400, 300}, {0.5f, 0.5f}, 0.3f, {0.5f, 0.5f, 0.5f, 0.6f}, {0, 0}, {}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<SpriteDraw> draws{sprite(c.instance, c.additive)};
        renderer->draw_sprites(target, W, H, true, draws, {clear[0], clear[1], clear[2], clear[3]}, std::nullopt);
        const int compared = compare(read(), [&](int x, int y) -> std::optional<Px> {
            auto s = sprite_at(c.instance, x + 0.5f, y + 0.5f);
            if (!s) return std::nullopt;
            return c.additive ? additive(*s, clear) : over(*s, clear);
        });
        EXPECT_GT(compared, W * H / 2);
    }
    EXPECT_TRUE(faults.empty());
}

TEST_F(SpriteGpuTest, SubRectangleClearKeepsTheRestAndNarrowStoryboardsKeepTheirColumn) {
    // Fill the target, then draw an empty list and a big sprite into the region (8, 8, 32, 24).
    device().begin_pass({"fill", {target}, gpu::Rgba{0, 0, 1, 1}, std::nullopt});
    device().end_pass();
    const SubRect region{8, 8, 32, 24};
    renderer->draw_sprites(target, 32, 24, true, {}, {1, 1, 1, 1}, region);
    compare(read(), [&](int x, int y) -> std::optional<Px> {
        const bool inside = x >= 8 && x < 40 && y >= 8 && y < 32;
        return inside ? Px{0, 0, 0, 0} : Px{0, 0, 1, 1};
    });

    // Not widescreen in a 16:9 area: sprites only in the centred 4:3 column; the clear covers
    // the whole area.
    const SpriteInstance wide{{320, 240}, {4000, 4000}, {0.5f, 0.5f}, 0, {1, 1, 1, 1}, {0, 0}, {}};
    ASSERT_TRUE(renderer->upload_texture("white", {{255, 255, 255, 255}, 1, 1}));
    std::vector<SpriteDraw> draws{sprite(wide)};
    draws[0].texture = "white";
    renderer->draw_sprites(target, W, 36, false, draws, {0, 1, 0, 1}, std::nullopt);
    // 64 × 36: the column is 48 wide, from x = 8; rows below 36 are cleared too.
    compare(read(), [&](int x, int y) -> std::optional<Px> {
        const bool column = x >= 8 && x < 56 && y < 36;
        return column ? Px{1, 1, 1, 1} : Px{0, 1, 0, 1};
    });
    EXPECT_TRUE(faults.empty());
}

TEST_F(SpriteGpuTest, UploadedImagesArePremultiplied) {
    ASSERT_TRUE(renderer->upload_texture("p", {{200, 100, 50, 128}, 1, 1}));
    SpriteDraw d;
    d.texture = "p";
    d.instance = {{320, 240}, {2000, 2000}, {0.5f, 0.5f}, 0, {1, 1, 1, 1}, {0, 0}, {}};
    const std::vector<SpriteDraw> draws{d};
    renderer->draw_sprites(target, W, H, true, draws, {0, 0, 0, 0}, std::nullopt);
    const auto pixels = read();
    const int expected[4] = {100, 50, 25, 128};
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(pixels[(20 * W + 30) * 4 + c], expected[c], 2) << c;
}

} // namespace
