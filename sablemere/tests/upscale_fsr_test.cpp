// FSR 1.0 and the fit pass on the GPU against their CPU references, the Upscaler's output
// texture and generation, and the edge cases of sizes.

#include "sablemere/render/upscale_reference.hpp"
#include "sablemere/render/upscaler.hpp"
#include "sablemere/tests/upscale_gpu.hpp"

#include <gtest/gtest.h>

namespace sablemere::render {
namespace {

namespace ref = reference;
using quillon::RgbaImage;
using quillon::UpscaleMode;
using testing::test_picture;
using testing::worst_difference;

// Each test gets its own off-screen device and an empty fault list. What the device reports to its
// error handler is only collected in faults, so a test that cares must check the list itself at
// its end.
class UpscaleFsrTest : public ::testing::Test {
protected:
    // When no device opens, the macro's GTEST_SKIP returns from SetUp at once, so the handler
    // below is not installed on a null surface and gtest does not run the test body.
    void SetUp() override {
        SABLEMERE_OPEN_GPU(surface);
        device().set_error_handler([this](std::string_view m) { faults.emplace_back(m); });
    }
    lumo::gpu::Device& device() { return surface->device(); }
    // Only Rgba8 textures receive the image's bytes; with another format the texture is created at
    // the image's size and left unwritten.
    lumo::gpu::Texture upload(const RgbaImage& image, lumo::gpu::TextureFormat format = lumo::gpu::TextureFormat::Rgba8) {
        auto t = device().create_texture({"source", image.width, image.height, format});
        EXPECT_TRUE(t.has_value());
        if (format == lumo::gpu::TextureFormat::Rgba8) {
            EXPECT_TRUE(device().write_texture(*t, image.rgba));
        }
        return t ? *t : lumo::gpu::Texture{};
    }
    // Width and height come from the output record, not from the texture. A failed read gives an
    // image with those sizes but no bytes, which worst_difference reports as 256, so it cannot
    // pass for a match.
    RgbaImage read(const UpscaleOutput& out) {
        auto pixels = device().read_pixels(out.texture);
        EXPECT_TRUE(pixels.has_value()) << pixels.error().message();
        return RgbaImage{pixels ? *pixels : std::vector<std::uint8_t>{}, out.width, out.height};
    }
    // Uploads the source anew on each call, then upscales and reads back. A failed run is recorded
    // and returns an empty image, which worst_difference scores as 256 against a real picture, so
    // the comparison in the caller fails too.
    RgbaImage run(Upscaler& upscaler, const RgbaImage& source, std::uint32_t w, std::uint32_t h) {
        auto out = upscaler.run(upload(source), w, h);
        EXPECT_TRUE(out.has_value()) << out.error().message();
        if (!out) return {};
        EXPECT_EQ(out->width, w);
        EXPECT_EQ(out->height, h);
        return read(*out);
    }

    std::unique_ptr<lumo::gpu::OffscreenSurface> surface;
    std::vector<std::string> faults;
};

struct Sizes {
    std::uint32_t sw, sh, tw, th;
};
// Sources and targets on and off multiples of 8, enlarging, 1:1 and shrinking.
constexpr Sizes kSizes[] = {{16, 12, 32, 24}, {13, 9, 27, 19}, {16, 12, 27, 19}, {13, 9, 32, 24},
                            {16, 12, 16, 12}, {16, 12, 11, 7}};

// Compares the GPU with the CPU reference for each size pair: first the whole FSR chain, then the
// reference chain against its own two steps, then the fit pass. A new Upscaler per pair means no
// output texture carries over from the previous size.
TEST_F(UpscaleFsrTest, EveryPassMatchesItsReference) {
    for (const Sizes& s : kSizes) {
        SCOPED_TRACE(::testing::Message() << s.sw << "x" << s.sh << " -> " << s.tw << "x" << s.th);
        const RgbaImage source = test_picture(s.sw, s.sh);
        const ref::FloatImage easu = ref::easu(ref::to_float(source), s.tw, s.th);
        // EASU's float result is rounded to bytes here because RCAS reads it back from an 8-bit
        // texture; feeding the floats straight on would give slightly different pixels, and the
        // comparison with a limit of 0 below needs them exact.
        const RgbaImage easu_bytes = ref::to_bytes(easu);
        const RgbaImage expected = ref::fsr(source, s.tw, s.th);
        Upscaler upscaler(device(), UpscaleMode{UpscaleMode::Kind::Fsr1});
        const RgbaImage got = run(upscaler, source, s.tw, s.th);
        // Each channel may be off by 2 steps of 255, which leaves room for GPU arithmetic that
        // rounds differently from the CPU.
        EXPECT_LE(worst_difference(got, expected), 2);
        // RCAS alone, from the same 8-bit intermediate as the GPU's.
        EXPECT_LE(worst_difference(ref::to_bytes(ref::rcas(ref::to_float(easu_bytes))), expected), 0);
        // Alpha is the fourth byte of each pixel, so the walk starts at 3 and i / 4 gives the
        // pixel's number: byte 7 is pixel 1. The assertion stops at the first wrong pixel instead
        // of reporting each one.
        for (std::size_t i = 3; i < got.rgba.size(); i += 4) ASSERT_EQ(got.rgba[i], 255) << "pixel " << i / 4;

        // The fit alone: alpha carried through.
        const RgbaImage translucent = test_picture(s.sw, s.sh, true);
        // Unlike run, fit draws into a texture that the caller made and returns no output record,
        // so the record for read is put together by hand from the target size and texture.
        auto target = device().create_texture({"fit target", s.tw, s.th});
        ASSERT_TRUE(target.has_value());
        ASSERT_TRUE(upscaler.fit(upload(translucent), *target, s.sw, s.sh, s.tw, s.th));
        const RgbaImage fitted = read({s.tw, s.th, *target});
        EXPECT_LE(worst_difference(fitted, ref::to_bytes(ref::fit(ref::to_float(translucent), s.tw, s.th))), 2);
    }
    // The streamed message is evaluated only when the expectation fails, so front() is not called
    // on an empty list.
    EXPECT_TRUE(faults.empty()) << faults.front();
}

// At equal size the chain is not a plain copy. EASU alone must leave a smooth ramp within 1 step,
// while the full chain must visibly change a picture with hard edges.
TEST_F(UpscaleFsrTest, OneToOneResamplesASmoothPictureAndStillSharpensEdges) {
    RgbaImage smooth{std::vector<std::uint8_t>(16 * 12 * 4), 16, 12};
    for (std::uint32_t y = 0; y < 12; ++y)
        for (std::uint32_t x = 0; x < 16; ++x) {
            std::uint8_t* p = &smooth.rgba[(y * 16 + x) * 4];
            // The ramps stay within a byte, so the casts do not wrap: red runs from 40 to 130 over
            // 16 columns and green from 90 to 145 over 12 rows.
            p[0] = static_cast<std::uint8_t>(40 + x * 6);
            p[1] = static_cast<std::uint8_t>(90 + y * 5);
            p[2] = 128;
            p[3] = 255;
        }
    EXPECT_LE(worst_difference(ref::to_bytes(ref::easu(ref::to_float(smooth), 16, 12)), smooth), 1);

    const RgbaImage edges = test_picture(16, 12);
    Upscaler upscaler(device(), UpscaleMode{UpscaleMode::Kind::Fsr1});
    const RgbaImage got = run(upscaler, edges, 16, 12);
    const RgbaImage easu_only = ref::to_bytes(ref::easu(ref::to_float(edges), 16, 12));
    // The threshold of 3 lies just above the tolerance of 2 used below, so a result that is merely
    // EASU with the usual rounding differences cannot satisfy it.
    EXPECT_GE(worst_difference(got, easu_only), 3) << "RCAS changed nothing";
    EXPECT_LE(worst_difference(got, ref::fsr(edges, 16, 12)), 2);
}

TEST_F(UpscaleFsrTest, EnlargingKeepsAStepEdgeWhereItWas) {
    // Black left half, white right half: at ×2 and ×1.5 the output is mirror-symmetric about
    // the image's middle, as it is when pixel centres map onto pixel centres.
    RgbaImage step{std::vector<std::uint8_t>(16 * 4 * 4), 16, 4};
    for (std::uint32_t i = 0; i < 16 * 4; ++i) {
        // i % 16 is the column, so columns 0 to 7 are black and 8 to 15 white in all four rows.
        const std::uint8_t v = i % 16 >= 8 ? 255 : 0;
        step.rgba[i * 4] = step.rgba[i * 4 + 1] = step.rgba[i * 4 + 2] = v;
        step.rgba[i * 4 + 3] = 255;
    }
    // From a width of 16, 32 is the ×2 case and 24 the ×1.5 case; the height doubles from 4 to 8
    // in both.
    for (std::uint32_t w : {32u, 24u}) {
        Upscaler upscaler(device(), UpscaleMode{UpscaleMode::Kind::Fsr1});
        const RgbaImage got = run(upscaler, step, w, 8);
        for (std::uint32_t x = 0; x < w / 2; ++x) {
            // Takes red from row 2 at column x and at its mirror image w - 1 - x. At width 24,
            // column 11 pairs with 12, the two pixels beside the middle. Mirrored black and white
            // add up to 255, and so do the blended greys of a centred edge; an edge shifted to one
            // side breaks the sum.
            const int left = got.rgba[(2 * w + x) * 4], right = got.rgba[(2 * w + (w - 1 - x)) * 4];
            EXPECT_NEAR(left + right, 255, 2) << "width " << w << " column " << x;
        }
    }
}

TEST_F(UpscaleFsrTest, OutputIsKeptWhileTheTargetHoldsAndEachReplacementCounts) {
    Upscaler upscaler(device(), UpscaleMode{UpscaleMode::Kind::Fsr1});
    EXPECT_EQ(upscaler.output_generation(), 0u);
    const lumo::gpu::Texture source = upload(test_picture(16, 12));
    struct Step {
        std::uint32_t w, h;
        std::uint64_t generation;
        bool same_texture;
    };
    // The first run creates the output and takes the generation from 0 to 1, and repeating the
    // size keeps both. Changing only the height (24 to 25) and later only the width (32 to 20)
    // must each replace the texture and add one.
    const Step steps[] = {{32, 24, 1, false}, {32, 24, 1, true}, {32, 25, 2, false}, {32, 25, 2, true}, {20, 25, 3, false}};
    lumo::gpu::Texture last;
    for (const Step& s : steps) {
        auto out = upscaler.run(source, s.w, s.h);
        ASSERT_TRUE(out.has_value()) << out.error().message();
        EXPECT_EQ(upscaler.output_generation(), s.generation) << s.w << "x" << s.h;
        EXPECT_EQ(out->texture == last, s.same_texture) << s.w << "x" << s.h;
        last = out->texture;
    }
    // A handle this test did not create and a zero width must come back as returned errors. The
    // fault list is checked after them, so neither may reach the device's error handler.
    EXPECT_FALSE(upscaler.run(lumo::gpu::Texture{9999}, 32, 24).has_value());
    EXPECT_FALSE(upscaler.run(source, 0, 24).has_value());
    EXPECT_TRUE(faults.empty()) << faults.front();
}

} // namespace
} // namespace sablemere::render
