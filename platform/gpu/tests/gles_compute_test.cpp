// Compute on the OpenGL ES device: sampled textures bound by name, textureGather, write-only
// rgba8 and rgba16f images, a dependent dispatch that sees the first one's writes, and faults.

#include "platform/gpu/offscreen_surface.hpp"

#include <gtest/gtest.h>

namespace lumo::gpu {
namespace {

// Writes (gathered red of the 2 × 2 footprint as four channels) × scale into a half-float image.
constexpr const char* kGather = R"(#version 310 es
precision highp float;
layout(local_size_x = 8, local_size_y = 8) in;
uniform highp sampler2D src;
uniform vec2 size;
uniform float scale;
layout(rgba16f, binding = 0) writeonly uniform highp image2D dst;
void main() {
    ivec2 id = ivec2(gl_GlobalInvocationID.xy);
    if (float(id.x) >= size.x || float(id.y) >= size.y) return;
    // The footprint of texels (id) .. (id + 1): gather order is (0,1) (1,1) (1,0) (0,0).
    vec4 r = textureGather(src, (vec2(id) + 1.0) / size, 0);
    imageStore(dst, id, r * scale);
}
)";

// Reads the half-float image with two named samplers and writes rgba8.
constexpr const char* kCombine = R"(#version 310 es
precision highp float;
layout(local_size_x = 8, local_size_y = 8) in;
uniform highp sampler2D first;
uniform highp sampler2D second;
uniform vec2 size;
layout(rgba8, binding = 0) writeonly uniform highp image2D dst;
void main() {
    ivec2 id = ivec2(gl_GlobalInvocationID.xy);
    if (float(id.x) >= size.x || float(id.y) >= size.y) return;
    vec4 a = texelFetch(first, id, 0);
    vec4 b = texelFetch(second, id, 0);
    imageStore(dst, id, vec4(a.w, a.z, b.g, 1.0));
}
)";

// Gives each test its own off-screen surface and collects the device's fault messages in the order
// they come. When no surface can be opened, the skip in SetUp keeps the test body from running, so
// surface is not null in a body that does run.
class GlesComputeTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto opened = OffscreenSurface::open();
        if (!opened) GTEST_SKIP() << "no off-screen OpenGL ES: " << opened.error().message();
        surface = std::move(*opened);
        device().set_error_handler([this](std::string_view m) { faults.emplace_back(m); });
    }
    Device& device() { return surface->device(); }
    // A source that does not compile is recorded as a failure of the test and yields a default
    // Program, so the body still goes on. The error text is only evaluated when the expectation
    // fails, as there is no error to ask for otherwise.
    Program program(const char* label, const char* source) {
        auto p = device().create_compute_program({label, source});
        EXPECT_TRUE(p.has_value()) << p.error().message();
        return p ? *p : Program{};
    }

    std::unique_ptr<OffscreenSurface> surface;
    std::vector<std::string> faults;
};

TEST_F(GlesComputeTest, DependentDispatchesSeeEachOthersWrites) {
    // 11 × 5: neither side a multiple of 8, so the last work groups have idle invocations.
    constexpr std::uint32_t w = 11, h = 5;
    std::vector<std::uint8_t> pixels(w * h * 4);
    // Red differs in each texel: the last, i = 54, gets 216, which still fits a byte. Green is the
    // same everywhere and blue stays 0, so a texel or channel taken from the wrong place shows up
    // in the comparison.
    for (std::uint32_t i = 0; i < w * h; ++i) {
        pixels[i * 4] = static_cast<std::uint8_t>(i * 4);
        pixels[i * 4 + 1] = 200;
        pixels[i * 4 + 3] = 255;
    }
    auto src = device().create_texture({"src", w, h});
    auto half = device().create_texture({"half", w, h, TextureFormat::Rgba16Float});
    auto out = device().create_texture({"out", w, h});
    ASSERT_TRUE(src && half && out);
    ASSERT_TRUE(device().write_texture(*src, pixels));
    EXPECT_EQ(device().describe(*half)->format, TextureFormat::Rgba16Float);
    // An id that no creation returned describes as empty, not as some default texture.
    EXPECT_FALSE(device().describe(Texture{9999}));

    Program gather = program("gather", kGather);
    Program combine = program("combine", kCombine);
    const float size[2] = {float(w), float(h)};
    const float scale[1] = {0.5f};
    ASSERT_TRUE(device().set_uniform(gather, "size", size));
    ASSERT_TRUE(device().set_uniform(gather, "scale", scale));
    ASSERT_TRUE(device().set_uniform(combine, "size", size));
    // Two groups by one of 8 × 8 invocations span 16 × 8, enough for 11 × 5; the shader returns
    // early for ids outside size. The next dispatch samples half with no call in between, so the
    // device itself must make these writes visible to it.
    device().dispatch({"gather", gather, {{"src", *src, Filter::Nearest}}, {*half}, 2, 1});
    // The samplers are listed in the reverse of their order in the shader. Were they bound by
    // position, first would read src, and its alpha of 255 would land in the red of out.
    device().dispatch({"combine", combine, {{"second", *src, Filter::Nearest}, {"first", *half, Filter::Nearest}},
                       {*out}, 2, 1});
    auto read = device().read_pixels(*out);
    ASSERT_TRUE(read.has_value()) << read.error().message();
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            const std::size_t at = (y * w + x) * 4;
            // Gather's w is texel (x, y), z is (x + 1, y), clamped at the right edge.
            const int here = pixels[at];
            // In the last column the neighbour is the texel itself: at x = 10, y = 0 both expected
            // values come from red 40 and are 20.
            const int right = pixels[(y * w + std::min(x + 1, w - 1)) * 4];
            // Red is a multiple of 4, so halving it as an integer loses nothing. Texel (3, 1) is i
            // = 14 with red 56, giving 28 here and 30 from its right neighbour; the tolerance of 1
            // is for rounding on the way through half floats and back to bytes.
            EXPECT_NEAR((*read)[at], here / 2, 1) << x << "," << y;
            EXPECT_NEAR((*read)[at + 1], right / 2, 1) << x << "," << y;
            // Green comes straight from src through second, so the scale of 0.5 must not have
            // touched it.
            EXPECT_EQ((*read)[at + 2], 200) << x << "," << y;
            EXPECT_EQ((*read)[at + 3], 255);
        }
    }
    EXPECT_TRUE(faults.empty()) << faults.front();
}

TEST_F(GlesComputeTest, FaultsAreReportedAndNothingRuns) {
    // The source calls a function it never declares. The failure comes back as a value whose
    // message carries the label, so a caller can tell which program broke.
    auto bad = device().create_compute_program({"bad", "#version 310 es\nvoid main() { nope(); }\n"});
    ASSERT_FALSE(bad.has_value());
    EXPECT_NE(bad.error().message().find("program 'bad'"), std::string::npos);

    Program combine = program("combine", kCombine);
    auto out = device().create_texture({"out", 8, 8});
    auto narrow = device().create_texture({"narrow", 8, 8, TextureFormat::R16Float});
    ASSERT_TRUE(out && narrow);
    struct Case {
        const char* what;
        DispatchCall call;
    };
    // The first three calls each carry a program, sampler name or texture the device cannot find.
    // The last binds a texture with one half-float channel where the shader declares an rgba8
    // image.
    const Case cases[] = {
        {"unknown program", {"d", Program{9999}, {}, {*out}, 1, 1}},
        {"unknown sampler name", {"d", combine, {{"missing", *out, Filter::Nearest}}, {*out}, 1, 1}},
        {"unknown texture", {"d", combine, {{"first", Texture{9999}, Filter::Nearest}}, {*out}, 1, 1}},
        {"single-channel image", {"d", combine, {}, {*narrow}, 1, 1}},
    };
    // The list is emptied before each call, so the count belongs to one case alone. It must be
    // exactly one: silence fails the case, and so does reporting the same fault twice.
    for (const Case& c : cases) {
        faults.clear();
        device().dispatch(c.call);
        EXPECT_EQ(faults.size(), 1u) << c.what;
    }
}

} // namespace
} // namespace lumo::gpu
