// Every shape mode, the slider-body field and composite, and the blit, drawn on the GPU and read
// back, against the CPU reference of the same arithmetic (within 2/255 per channel).

#include "quillon/render/programs.hpp"
#include "quillon/tests/render_gpu.hpp"

#include "platform/gpu/tests/driver_leaks.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

// Once for this test program.
LUMO_SUPPRESS_DRIVER_LEAKS()

namespace quillon::shader_test {
namespace {

namespace gpu = lumo::gpu;
using shade::Vec2;
using shade::Vec4;
using testing::to_half;
using testing::worst_difference;

// The 80-byte scene vertex as the program reads it.
struct Vertex {
    // The quad is uploaded as raw bytes of this struct, so field order and size have to equal what
    // the program reads: two Vec2 of 8 bytes and four Vec4 of 16 make 16 + 64 = 80, with no
    // padding.
    Vec2 pos, local;
    Vec4 color, color2, uv, aux;
};
static_assert(sizeof(Vertex) == 80);

// One corner of a segment's quad in the prepass. All four corners repeat the same start, end and
// radius, so interpolation leaves those constant and only pos varies across the quad. The size is
// 3 × 8 + 4 = 28 bytes.
struct BodyVertexRecord {
    Vec2 pos, start, end;
    float radius;
};
static_assert(sizeof(BodyVertexRecord) == 28);

// The target, the atlas and the quad share this size, which gives one texel per pixel in the
// texture tests and puts the quad's centre at (16, 16).
constexpr int kSize = 32;

// One quad over the whole target; local is the offset from its centre, and the top and bottom
// rows may differ (colour gradients, the stroke band's across coordinate).
struct Shape {
    // aux.x holds the shape mode, and the other fields are parameters whose meaning depends on
    // that mode. For the arc bands, color2 carries a number in x instead of a colour.
    const char* name;
    Vec4 color, color2, aux;
    // A negative x can serve as the marker because the colours and modes used here are never
    // negative. A shape that only varies aux must still spell out this marker to reach bottom_aux,
    // as the stroke band does.
    Vec4 bottom_color{-1, 0, 0, 0};  // x < 0: same as the top
    Vec4 bottom_aux{-1, 0, 0, 0};
};

// Corners run top left, top right, bottom right, bottom left, matching the fixture's indices 0 1
// 2, 0 2 3. Indices 2 and 3 are therefore the bottom row and take the bottom values when these are
// set.
std::array<Vertex, 4> quad_vertices(const Shape& s, Vec4 (*uv)(Vec2)) {
    const float c = kSize / 2.0f;
    const Vec2 corners[4] = {{0, 0}, {kSize, 0}, {kSize, kSize}, {0, kSize}};
    std::array<Vertex, 4> v{};
    for (int i = 0; i < 4; ++i) {
        const bool bottom = i >= 2;
        v[i].pos = corners[i];
        v[i].local = {corners[i].x - c, corners[i].y - c};
        v[i].color = bottom && s.bottom_color.x >= 0 ? s.bottom_color : s.color;
        v[i].color2 = s.color2;
        v[i].uv = uv(corners[i]);
        v[i].aux = bottom && s.bottom_aux.x >= 0 ? s.bottom_aux : s.aux;
    }
    return v;
}

// What the rasteriser interpolates at a pixel centre: the attributes are affine in position.
shade::Varyings varyings_at(const Shape& s, Vec4 (*uv)(Vec2), float x, float y) {
    // Both top corners share one value and both bottom corners share another, so each attribute
    // depends on y alone and the diagonal between the two triangles leaves no trace. At y = 8, t
    // is 0.25, a quarter of the way to the bottom value.
    const float t = y / kSize;
    auto lerp = [t](Vec4 a, Vec4 b) {
        return Vec4{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t};
    };
    shade::Varyings in;
    in.local = {x - kSize / 2.0f, y - kSize / 2.0f};
    in.color = lerp(s.color, s.bottom_color.x >= 0 ? s.bottom_color : s.color);
    in.color2 = s.color2;
    in.uv = uv({x, y});
    in.aux = lerp(s.aux, s.bottom_aux.x >= 0 ? s.bottom_aux : s.aux);
    return in;
}

Vec4 no_uv(Vec2) { return {}; }
// Maps target pixels to 0..1 texture coordinates. The centre of pixel 12 gives 12.5 / 32, which is
// also the centre of texel 12.
Vec4 pixel_uv(Vec2 p) { return {p.x / kSize, p.y / kSize, 0, 0}; }

// A premultiplied test image: a colour ramp with a transparent, white-RGB-in-the-source corner
// (held as black, as the atlas stores it).
std::vector<std::uint8_t> atlas_pixels() {
    std::vector<std::uint8_t> px(kSize * kSize * 4);
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            std::uint8_t* p = &px[(y * kSize + x) * 4];
            const bool clear = x < 8 && y < 8;
            // Alpha rises with x from 128 to 252 outside the clear corner, and each colour is
            // multiplied by it before storing. At x = 31, y = 31 red is 248 × 252 / 255 = 245
            // after truncation, so no colour exceeds its alpha.
            const int a = clear ? 0 : 128 + 4 * x;
            p[0] = static_cast<std::uint8_t>(clear ? 0 : (8 * y) * a / 255);
            p[1] = static_cast<std::uint8_t>(clear ? 0 : (255 - 8 * x) * a / 255);
            p[2] = static_cast<std::uint8_t>(clear ? 0 : 100 * a / 255);
            p[3] = static_cast<std::uint8_t>(std::min(a, 255));
        }
    }
    return px;
}

// Holds one off-screen device with its programs, target, atlas and quad buffers. The buffers and
// target are reused by every draw in a test, so pixels must be read back before the next draw.
class RenderShaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        LUMO_OPEN_OFFSCREEN(opened);
        surface = std::move(opened);
        // Device errors arrive through this callback, not as return values of the draw calls, so
        // tests end by checking that faults is empty. The text is copied into a string because the
        // view need not outlive the call.
        device().set_error_handler([this](std::string_view m) { faults.emplace_back(m); });
        auto made = create_scene_programs(device(), kSize, kSize);
        ASSERT_TRUE(made.has_value()) << made.error().message();
        programs = *made;
        target = *device().create_texture({"target", kSize, kSize});
        atlas = *device().create_texture({"atlas", kSize, kSize});
        ASSERT_TRUE(device().write_texture(atlas, atlas_pixels()));
        vbo = *device().create_buffer({"vbo", gpu::BufferUsage::Vertex, 4096});
        ibo = *device().create_buffer({"ibo", gpu::BufferUsage::Index, 4096});
        // Two triangles sharing the diagonal from corner 0 to corner 2. The same six indices serve
        // every quad drawn from vbo, so they are written once here.
        const std::uint32_t indices[6] = {0, 1, 2, 0, 2, 3};
        device().write_buffer(ibo, std::as_bytes(std::span(indices)));
    }
    gpu::Device& device() { return surface->device(); }

    // Uploads the quad, draws it and returns the target's RGBA bytes. Every call overwrites vbo
    // and clears the target, so one shape cannot show through in the next one's result.
    std::vector<std::uint8_t> draw_shape(const Shape& s, Vec4 (*uv)(Vec2)) {
        const auto v = quad_vertices(s, uv);
        device().write_buffer(vbo, std::as_bytes(std::span(v)));
        // The clear is zero in all four channels because callers compare the pixels with the bare
        // output of the reference shader, without a destination term.
        device().begin_pass({"shape", {target}, gpu::Rgba{0, 0, 0, 0}, std::nullopt});
        device().draw({programs.scene, kSceneBlend[0], vbo, ibo, gpu::TextureBinding{atlas, gpu::Filter::Linear}, 0, 6});
        device().end_pass();
        return *device().read_pixels(target);
    }

    std::unique_ptr<gpu::OffscreenSurface> surface;
    std::vector<std::string> faults;
    ScenePrograms programs;
    gpu::Texture target, atlas;
    gpu::Buffer vbo, ibo;
};

TEST_F(RenderShaderTest, EveryShapeModeMatchesTheReference) {
    const Vec4 warm{1.0f, 0.5f, 0.25f, 0.9f};
    const Vec4 cool{0.1f, 0.6f, 1.0f, 0.7f};
    // aux.x runs through modes 1 to 11, plus 13 for the fallback; modes 0 and 12 read the texture
    // and are tested separately. The arc cases probe the angle range: from 1.0 to 7.5 spans 6.5,
    // more than a full turn of about 6.28, while an end of 0.2 lies before the start of 0.5.
    const Shape shapes[] = {
        {"ring", warm, {}, {1, 12, 4, 0}},
        {"disc", warm, {}, {2, 10.3f, 0, 0}},
        {"disc gradient", warm, {}, {2, 14, 0, 0}, cool},
        {"glow", warm, {}, {3, 14, 0, 0}},
        {"stroke band", warm, cool, {4, -1, 0.3f, 0}, {-1, 0, 0, 0}, {4, 1, 0.3f, 0}},
        {"capsule", warm, {}, {5, 6, 5, 0}},
        {"capsule of no length", warm, {}, {5, 0, 7, 0}},
        {"flat", warm, {}, {6, 0, 0, 0}},
        {"unknown mode is flat", cool, {}, {13, 0, 0, 0}},
        {"arc band", warm, {4.0f, 0, 0, 0}, {7, 10, 4, 0.5f}},
        {"arc band past a turn", warm, {7.5f, 0, 0, 0}, {7, 11, 3, 1.0f}},
        {"arc band ending before it starts", warm, {0.2f, 0, 0, 0}, {7, 10, 4, 0.5f}},
        {"cap disc", warm, cool, {8, 12, 3, 0}},
        {"cap disc without border", warm, cool, {8, 12, 0, 0}},
        {"ring glow", warm, {}, {9, 9, 5, 0}},
        {"edge glow", warm, {}, {10, 6, 8, 0}},
        {"rounded rect", warm, {12, 8, 0, 0}, {11, 4, 0, 0}, cool},
        {"rounded rect as a pill", warm, {12, 8, 0, 0}, {11, 20, 0, 0}},
    };
    for (const Shape& s : shapes) {
        const auto pixels = draw_shape(s, no_uv);
        std::string where;
        // The lambda runs the reference shader for one pixel with the same inputs the GPU
        // interpolates. Its texel argument is empty because none of these modes depends on the
        // atlas.
        const int worst = worst_difference(pixels, kSize, kSize, [&](float x, float y) {
            return shade::fs_main(varyings_at(s, no_uv, x, y), {});
        }, &where);
        // A non-fatal check, so one failing mode does not hide the results of those after it.
        EXPECT_LE(worst, 2) << s.name << ": " << where;
    }
    EXPECT_TRUE(faults.empty());
}

TEST_F(RenderShaderTest, TextureModesScaleStraightAndPremultipliedTexels) {
    const auto image = atlas_pixels();
    // Truncating a pixel centre gives its texel index: (12.5, 3.5) reads column 12 of row 3.
    auto texel = [&](float x, float y) {
        const std::uint8_t* p = &image[(static_cast<int>(y) * kSize + static_cast<int>(x)) * 4];
        return Vec4{p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
    };
    // Both shapes use the same tint and the same image, so only the mode in aux.x differs between
    // them.
    const Shape shapes[] = {
        {"texture at half alpha", {1, 0.8f, 0.6f, 0.5f}, {}, {0, 0, 0, 0}},
        {"premultiplied texture", {1, 0.8f, 0.6f, 0.5f}, {}, {12, 0, 0, 0}},
    };
    for (const Shape& s : shapes) {
        // Pixel centres sample texel centres, so linear filtering returns the texel itself.
        const auto pixels = draw_shape(s, pixel_uv);
        std::string where;
        const int worst = worst_difference(pixels, kSize, kSize, [&](float x, float y) {
            return shade::fs_main(varyings_at(s, pixel_uv, x, y), texel(x, y));
        }, &where);
        EXPECT_LE(worst, 2) << s.name << ": " << where;
        // The transparent corner stays black: no fringe from the source's white.
        EXPECT_EQ(pixels[0], 0);
        // Pixel (0, 0) lies in the 8 × 8 clear corner, so its alpha must be zero as well as its
        // red.
        EXPECT_EQ(pixels[3], 0);
    }
}

// Equal end points are allowed and make the body a plain disc around that point.
struct Segment {
    Vec2 a, b;
};

TEST_F(RenderShaderTest, SliderBodyFieldAndCompositeInBothStyles) {
    // The field stores distances as 16-bit floats, which is why the expected values below are
    // rounded with to_half before they are compared or passed on.
    auto field = device().create_texture({"body distfield", kSize, kSize, gpu::TextureFormat::R16Float});
    ASSERT_TRUE(field.has_value()) << field.error().message();
    const float radius = 6.5f;
    // Two overlapping segments and one of no length: the field keeps the nearest.
    const Segment segments[] = {{{5, 6}, {20, 12}}, {{20, 12}, {24, 26}}, {{9, 25}, {9, 25}}};
    // The quads reach 8 pixels past the segment's bounds, which leaves 1.5 pixels beyond the
    // radius for the soft edge. The first segment's quad runs from (-3, -2) to (28, 20), and the
    // part outside the target is clipped.
    const float margin = radius + 1.5f;
    std::vector<BodyVertexRecord> body;
    std::vector<std::uint32_t> body_indices;
    for (const Segment& s : segments) {
        const float x0 = std::min(s.a.x, s.b.x) - margin, y0 = std::min(s.a.y, s.b.y) - margin;
        const float x1 = std::max(s.a.x, s.b.x) + margin, y1 = std::max(s.a.y, s.b.y) + margin;
        // The base index is taken before the corners are pushed. The second segment starts at
        // vertex 4 and gets the indices 4 5 6 4 6 7.
        const auto v = static_cast<std::uint32_t>(body.size());
        for (Vec2 p : {Vec2{x0, y0}, Vec2{x1, y0}, Vec2{x1, y1}, Vec2{x0, y1}}) body.push_back({p, s.a, s.b, radius});
        for (std::uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) body_indices.push_back(v + i);
    }
    auto bvbo = *device().create_buffer({"body vbo", gpu::BufferUsage::Vertex, 4096});
    auto bibo = *device().create_buffer({"body ibo", gpu::BufferUsage::Index, 4096});
    device().write_buffer(bvbo, gpu::bytes_of(body));
    device().write_buffer(bibo, gpu::bytes_of(body_indices));

    auto expected_field = [&](float x, float y) {
        // Starts from the value the prepass clears to. 256 is exact in a half float, so pixels
        // outside every quad match without rounding.
        float best = 256.0f;
        for (const Segment& s : segments) {
            const float x0 = std::min(s.a.x, s.b.x) - margin, y0 = std::min(s.a.y, s.b.y) - margin;
            const float x1 = std::max(s.a.x, s.b.x) + margin, y1 = std::max(s.a.y, s.b.y) + margin;
            // A segment counts only where its quad is drawn, as on the GPU. The quad edges fall on
            // whole numbers here and pixel centres on halves, so no centre lies on an edge and the
            // rasteriser's tie rule does not matter.
            if (x < x0 || x > x1 || y < y0 || y > y1) continue;
            best = std::min(best, to_half(shade::fs_body_pre({x, y}, s.a, s.b, radius)));
        }
        return best;
    };

    struct Style {
        const char* name;
        Vec4 body, border;
        Vec2 local;
        // Both are the same at all four corners: inner_b travels in uv.z and w in aux.w, where 0
        // selects the standard style and 1 the legacy gradient.
        float inner_b, w;
    };
    const Style styles[] = {
        {"standard", {0.2f, 0.3f, 0.9f, 0.85f}, {1, 1, 1, 1}, {0, 0}, 0, 0},
        {"legacy gradient", {0.2f, 0.3f, 0.9f, 0.85f}, {1, 0.9f, 0.8f, 0.95f}, {0.9f, 0.7f}, 0.1f, 1},
    };
    for (const Style& style : styles) {
        // The composite quad covers the whole target here, so some pixels lie outside every
        // segment quad and keep the cleared 256: zero coverage.
        Shape s{style.name, style.body, style.border, {0, radius, 2.0f, style.w}};
        // Here uv is in target pixels, not 0..1, so the composite can address the field texel
        // under each pixel.
        auto v = quad_vertices(s, [](Vec2 p) { return Vec4{p.x, p.y, 0, 0}; });
        // Replaces the centre offsets that quad_vertices put in local, since this program reads
        // style values from it.
        for (auto& vertex : v) {
            vertex.local = style.local;
            vertex.uv.z = style.inner_b;
        }
        device().write_buffer(vbo, std::as_bytes(std::span(v)));
        // The prepass must finish before the composite samples the field. It is cleared and drawn
        // again for each style, with every channel at 256 so that any drawn distance is nearer.
        device().begin_pass({"body prepass", {*field}, gpu::Rgba{256, 256, 256, 256}, std::nullopt});
        device().draw({programs.body_prepass, kBodyPrepassBlend, bvbo, bibo, std::nullopt, 0,
                       static_cast<std::uint32_t>(body_indices.size())});
        device().end_pass();
        device().begin_pass({"body composite", {target}, gpu::Rgba{0, 0, 0, 0}, std::nullopt});
        // Nearest filtering reads exactly one distance per pixel. Linear filtering could mix a
        // real distance with a neighbouring 256 at a quad's edge.
        device().draw({programs.body_main, kBodyMainBlend, vbo, ibo, gpu::TextureBinding{*field, gpu::Filter::Nearest},
                       0, 6});
        device().end_pass();
        const auto pixels = *device().read_pixels(target);

        std::string where;
        const int worst = worst_difference(pixels, kSize, kSize, [&](float x, float y) {
            shade::Varyings in;
            in.local = style.local;
            in.color = style.body;
            in.color2 = style.border;
            in.uv = {x, y, style.inner_b, 0};
            in.aux = {0, radius, 2.0f, style.w};
            return shade::fs_body_main(in, expected_field(x, y));
        }, &where);
        EXPECT_LE(worst, 2) << style.name << ": " << where;
        // The centre of this pixel, (0.5, 31.5), is outside all three quads; the closest one,
        // around (9, 25), starts at x = 1.
        EXPECT_EQ(pixels[(31 * kSize + 0) * 4 + 3], 0) << "far from every segment";
        // The pixel at (20, 12) touches the joint of the first two segments, deep inside the
        // radius of 6.5. The body alpha of 0.85 is about 217 there.
        EXPECT_GT(pixels[(12 * kSize + 20) * 4 + 3], 200) << "on the centre line";
    }
    EXPECT_TRUE(faults.empty());
}

TEST_F(RenderShaderTest, BlitFitsTheTargetWithBarsAndFlipsOnlyForBottomUpSurfaces) {
    // A 16 × 8 target (aspect 2) with a red top half and a blue bottom half, into 20 × 20.
    auto source = *device().create_texture({"target", 16, 8});
    std::vector<std::uint8_t> px(16 * 8 * 4);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 16; ++x) {
            std::uint8_t* p = &px[(y * 16 + x) * 4];
            // Rows 0 to 3 are red and rows 4 to 7 blue, so a vertical flip swaps the colours that
            // the checks find.
            p[0] = y < 4 ? 255 : 0;
            p[2] = y < 4 ? 0 : 255;
            p[3] = 255;
        }
    }
    ASSERT_TRUE(device().write_texture(source, px));
    auto blit = create_blit_program(device());
    ASSERT_TRUE(blit.has_value()) << blit.error().message();
    auto frame = *device().create_texture({"frame", 20, 20});

    for (bool bottom_up : {false, true}) {
        // The first value is the image's aspect, 16 / 8 = 2, and the second the frame's, 20 / 20 =
        // 1.
        const float params[2] = {2.0f, 1.0f};
        const float flip[1] = {bottom_up ? 1.0f : 0.0f};
        ASSERT_TRUE(device().set_uniform(*blit, "params", params));
        ASSERT_TRUE(device().set_uniform(*blit, "bottom_up", flip));
        // Green appears nowhere in the image, so a full green channel identifies a bar.
        device().begin_pass({"blit pass", {frame}, gpu::Rgba{0, 1, 0, 1}, std::nullopt});
        // No vertex or index buffer is bound: the six corners are derived from the vertex number,
        // as in blit_vertex.
        device().draw({*blit, gpu::Blend::Replace, {}, {}, gpu::TextureBinding{source, gpu::Filter::Linear}, 0, 6});
        device().end_pass();
        const auto out = *device().read_pixels(frame);
        auto at = [&](int x, int y, int c) { return out[(y * 20 + x) * 4 + c]; };
        // The image takes the full width and half the height, centred: rows 5 to 14.
        for (int y : {0, 4, 15, 19}) EXPECT_EQ(at(10, y, 1), 255) << "bar row " << y;
        const int first_row = bottom_up ? 14 : 5, last_row = bottom_up ? 5 : 14;
        // The first and last image rows sample far from the red and blue border, so linear
        // filtering leaves their colours pure. Row 5 maps to 0.5 / 10 × 8 = 0.4 in the source,
        // well inside red.
        EXPECT_EQ(at(10, first_row, 0), 255) << "image top, bottom_up " << bottom_up;
        EXPECT_EQ(at(10, last_row, 2), 255) << "image bottom, bottom_up " << bottom_up;
        // The reference geometry agrees: the first corner sits at a quarter of the height.
        const auto corner = shade::blit_vertex(0, 2.0f, 1.0f, bottom_up);
        // Clip space runs from -1 to 1, so -0.5 is (-0.5 + 1) / 2 = 0.25 of the height.
        EXPECT_FLOAT_EQ(corner.clip.y, -0.5f);
        EXPECT_FLOAT_EQ(corner.uv.y, bottom_up ? 1.0f : 0.0f);
    }
    EXPECT_TRUE(faults.empty());
}

} // namespace
} // namespace quillon::shader_test
