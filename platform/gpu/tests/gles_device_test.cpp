// The OpenGL ES device on Mesa's off-screen platform: uploads, passes, blending, multisample
// resolve and readback keep the top row first, and faults come back as values or reports.

#include "platform/gpu/offscreen_surface.hpp"
#include "platform/gpu/probe.hpp"

#include "platform/gpu/tests/driver_leaks.hpp"

#include <gtest/gtest.h>

#include <cstring>

// Once for this test program.
LUMO_SUPPRESS_DRIVER_LEAKS()

namespace lumo::gpu {
namespace {

// Positions in pixels, origin top left; the target's top row is its first row in memory.
constexpr const char* kVertex = R"(#version 320 es
precision highp float;
layout(location = 0) in vec2 pos;
uniform vec2 size;
void main() { gl_Position = vec4(pos / size * 2.0 - 1.0, 0.0, 1.0); }
)";
constexpr const char* kFragment = R"(#version 320 es
precision highp float;
uniform vec4 colour;
out vec4 frag;
void main() { frag = colour; }
)";
// gl_FragCoord lies at pixel centres, so in a target 2 wide the first pixel samples at 0.5 / 2 =
// 0.25, the centre of the first texel. The vertex stage uses the same size uniform, so setting it
// once serves both stages.
constexpr const char* kCopyFragment = R"(#version 320 es
precision highp float;
uniform highp sampler2D tex;
uniform vec2 size;
out vec4 frag;
void main() { frag = textureLod(tex, gl_FragCoord.xy / size, 0.0); }
)";

// Each test draws on a surface of its own and finds the device's reports in faults, oldest first.
// Without off-screen OpenGL ES the tests are skipped, not failed.
class GlesDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto opened = OffscreenSurface::open();
        if (!opened) GTEST_SKIP() << "no off-screen OpenGL ES: " << opened.error().message();
        surface = std::move(*opened);
        device().set_error_handler([this](std::string_view m) { faults.emplace_back(m); });
    }
    Device& device() { return surface->device(); }

    // The width and height must be those of the target, since the vertex shader divides pixel
    // positions by them. The layout is one attribute at location 0, two floats at offset 0, 8
    // bytes from vertex to vertex. The colour is left for the caller to set before drawing.
    Program flat_program(float w, float h) {
        auto p = device().create_program({"flat", kVertex, kFragment, {8, {{0, 2, 0}}}});
        EXPECT_TRUE(p.has_value()) << p.error().message();
        const float size[2] = {w, h};
        EXPECT_TRUE(device().set_uniform(*p, "size", size));
        return *p;
    }
    // Two triangles that share the diagonal from (x0, y0) to (x1, y1), written out as six vertices
    // so that they draw with a count of 6 and no index buffer.
    Buffer quad(float x0, float y0, float x1, float y1) {
        const float v[12] = {x0, y0, x1, y0, x1, y1, x0, y0, x1, y1, x0, y1};
        auto b = device().create_buffer({"quad", BufferUsage::Vertex, sizeof v});
        EXPECT_TRUE(b.has_value());
        device().write_buffer(*b, std::as_bytes(std::span(v)));
        return *b;
    }
    // Needs an open pass, as it draws at once. The colour stays set on the program afterwards. A
    // failed assertion leaves only this helper, not the test that called it.
    void fill(Program p, Buffer b, Blend blend, Rgba colour) {
        ASSERT_TRUE(device().set_uniform(p, "colour", colour));
        device().draw({p, blend, b, {}, std::nullopt, 0, 6});
    }
    // A failed read marks the test as failed and gives an empty vector.
    std::vector<std::uint8_t> read(Texture t) {
        auto pixels = device().read_pixels(t);
        EXPECT_TRUE(pixels.has_value()) << pixels.error().message();
        return pixels ? *pixels : std::vector<std::uint8_t>{};
    }

    std::unique_ptr<OffscreenSurface> surface;
    std::vector<std::string> faults;
};

TEST_F(GlesDeviceTest, UploadDrawAndReadbackKeepTheTopRowFirst) {
    auto source = device().create_texture({"source", 2, 2});
    ASSERT_TRUE(source.has_value());
    // Red and green above blue and grey: four different texels, so swapping rows or columns
    // changes the bytes.
    const std::vector<std::uint8_t> pixels = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 9, 9, 9, 255};
    ASSERT_TRUE(device().write_texture(*source, pixels));
    EXPECT_EQ(read(*source), pixels);

    // Drawing the texture through a shader into another target keeps rows where they were.
    auto copy = device().create_program({"copy", kVertex, kCopyFragment, {8, {{0, 2, 0}}}});
    ASSERT_TRUE(copy.has_value()) << copy.error().message();
    const float size[2] = {2, 2};
    ASSERT_TRUE(device().set_uniform(*copy, "size", size));
    auto target = device().create_texture({"target", 2, 2});
    ASSERT_TRUE(target.has_value());
    Buffer all = quad(0, 0, 2, 2);
    // The target is cleared to transparent black first, so matching bytes can only have come from
    // the draw.
    device().begin_pass({"copy", {*target}, Rgba{0, 0, 0, 0}, std::nullopt});
    device().draw({*copy, Blend::Replace, all, {}, TextureBinding{*source, Filter::Nearest}, 0, 6});
    device().end_pass();
    EXPECT_EQ(read(*target), pixels);

    // A shape at the top of the image lands in the first rows.
    Program flat = flat_program(2, 2);
    // The two comparisons before this would also hold if upload and readback both flipped the
    // rows. Geometry settles it: y from 0 to 1 maps to clip −1 to 0, which must come back as the
    // first row.
    Buffer top = quad(0, 0, 2, 1);
    device().begin_pass({"top", {*target}, Rgba{0, 0, 0, 1}, std::nullopt});
    fill(flat, top, Blend::Replace, {1, 1, 1, 1});
    device().end_pass();
    auto out = read(*target);
    // Byte 0 is the red of the first pixel in the top row; byte 8, after two pixels of 4 bytes, is
    // the red of the first pixel in the row below, where only the clear shows.
    EXPECT_EQ(out[0], 255);
    EXPECT_EQ(out[8], 0);
    EXPECT_TRUE(faults.empty());
}

TEST_F(GlesDeviceTest, BlendStates) {
    Program flat = flat_program(4, 4);
    Buffer all = quad(0, 0, 4, 4);
    auto target = device().create_texture({"target", 4, 4});
    ASSERT_TRUE(target.has_value());

    // The destination is laid down by the clear and the source by a quad over the whole target, so
    // each case exercises one blend of two known colours.
    struct Case {
        Blend blend;
        Rgba destination, source;
        std::array<int, 4> expected;
    };
    // With the same colours, PremultipliedOver and Over differ only in alpha: 0.5 + 0.2 = 0.7
    // gives 179, while 0.5 + 0.2 × 0.5 = 0.6 gives 153. Their red is 0.5 + 0.4 × 0.5 = 0.7 in
    // both. The source alpha of 0.9 in the last case would saturate if it were added, so a result
    // of 51 shows that the destination's 0.2 was kept.
    const Case cases[] = {
        {Blend::Replace, {1, 1, 1, 1}, {0.2f, 0.4f, 0.6f, 0.8f}, {51, 102, 153, 204}},
        // Premultiplied source over: colour src + dst × (1 − 0.5); alpha src + dst (saturating).
        {Blend::PremultipliedOver, {0.4f, 0.4f, 0.4f, 0.2f}, {0.5f, 0.25f, 0, 0.5f}, {179, 115, 51, 179}},
        {Blend::Additive, {0.2f, 0.2f, 0.2f, 0.2f}, {0.4f, 0.2f, 0, 0.1f}, {153, 102, 51, 77}},
        // Over: alpha too is src + dst × (1 − src alpha).
        {Blend::Over, {0.4f, 0.4f, 0.4f, 0.2f}, {0.5f, 0.25f, 0, 0.5f}, {179, 115, 51, 153}},
        // Additive colour keeps the destination's alpha.
        {Blend::AdditiveKeepAlpha, {0.2f, 0.2f, 0.2f, 0.2f}, {0.4f, 0.2f, 0, 0.9f}, {153, 102, 51, 51}},
    };
    for (const Case& c : cases) {
        device().begin_pass({"blend", {*target}, c.destination, std::nullopt});
        fill(flat, all, c.blend, c.source);
        device().end_pass();
        auto out = read(*target);
        // Only the first pixel is compared, as the quad covers the target evenly. Values such as
        // 0.7 × 255 = 178.5 may round either way, hence the tolerance of 1.
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(out[i], c.expected[i], 1) << static_cast<int>(c.blend) << " " << i;
    }
}

// Unit-quad corners placed per instance through a mat4 that maps viewport pixels (rows from the
// top) to clip space.
TEST_F(GlesDeviceTest, InstancedDrawsReadFromTheirFirstInstanceInsideViewportAndScissor) {
    // The unit quad becomes one pixel wide and two tall, with its top left corner at the
    // instance's origin.
    constexpr const char* kInstVertex = R"(#version 320 es
precision highp float;
layout(location = 0) in vec2 corner;
layout(location = 1) in vec2 origin;
layout(location = 2) in vec4 colour;
uniform mat4 mvp;
out vec4 v_colour;
void main() { gl_Position = mvp * vec4(origin + corner * vec2(1.0, 2.0), 0.0, 1.0); v_colour = colour; }
)";
    constexpr const char* kInstFragment = R"(#version 320 es
precision highp float;
in vec4 v_colour;
out vec4 frag;
void main() { frag = v_colour; }
)";
    // Corners advance by 8 bytes per vertex. The second half of the layout advances per instance
    // by 24 bytes: two floats of origin at offset 0, then four of colour at offset 8.
    VertexLayout layout{8, {{0, 2, 0}}, 24, {{1, 2, 0}, {2, 4, 8}}};
    auto program = device().create_program({"instanced", kInstVertex, kInstFragment, layout});
    ASSERT_TRUE(program.has_value()) << program.error().message();
    // Viewport pixels 0..4 on both axes to clip −1..1, column by column.
    const std::array<float, 16> mvp = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1, 0, -1, -1, 0, 1};
    // Column by column, x scales by 0.5 and shifts by −1: viewport pixel 2 goes to 0.5 × 2 − 1 =
    // 0, the middle.
    ASSERT_TRUE(device().set_uniform_mat4(*program, "mvp", mvp));

    // Four corners are enough because the indices reuse corners 1 and 2 for both triangles.
    const float corners[8] = {0, 0, 1, 0, 0, 1, 1, 1};
    const std::uint32_t index[6] = {0, 1, 2, 2, 1, 3};
    // Three columns: red at 0, green at 1, blue at 2.
    const float records[18] = {0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 1, 2, 0, 0, 0, 1, 1};
    auto vertices = device().create_buffer({"corners", BufferUsage::Vertex, sizeof corners});
    auto indices = device().create_buffer({"index", BufferUsage::Index, sizeof index});
    auto instances = device().create_buffer({"records", BufferUsage::Vertex, sizeof records});
    ASSERT_TRUE(vertices && indices && instances);
    device().write_buffer(*vertices, std::as_bytes(std::span(corners)));
    device().write_buffer(*indices, std::as_bytes(std::span(index)));
    device().write_buffer(*instances, std::as_bytes(std::span(records)));

    auto target = device().create_texture({"target", 8, 8});
    ASSERT_TRUE(target.has_value());
    PassDesc pass{"instanced", {*target}, Rgba{0, 0, 1, 1}, std::nullopt};
    // The viewport is the lower right quarter of the target, so viewport pixel (1, 0) is target
    // pixel (5, 4).
    pass.viewport = PixelRect{4, 4, 4, 4};
    // The scissor lets through target columns 4 and 5 of that quarter. Instance 1 falls in column
    // 5 and shows; instance 2 falls in column 6 and is cut away.
    pass.scissor = PixelRect{4, 4, 2, 4};
    device().begin_pass(pass);
    DrawCall call{*program, Blend::Replace, *vertices, *indices, std::nullopt, 0, 6};
    call.instances = *instances;
    // Instance data is read from byte 24 on, past the red record, so the two instances drawn are
    // green and blue.
    call.first_instance = 1;
    call.instance_count = 2;
    device().draw(call);
    device().end_pass();
    auto out = read(*target);
    auto at = [&](int x, int y) {
        const std::size_t i = (static_cast<std::size_t>(y) * 8 + x) * 4;
        return std::array<int, 4>{out[i], out[i + 1], out[i + 2], out[i + 3]};
    };
    using P = std::array<int, 4>;
    const P clear{0, 0, 255, 255};
    EXPECT_EQ(at(0, 0), clear);            // the clear ignores the scissor
    EXPECT_EQ(at(4, 4), clear);            // instance 0 (red) is not drawn
    EXPECT_EQ(at(5, 4), (P{0, 255, 0, 255}));  // instance 1 at viewport column 1, top rows
    EXPECT_EQ(at(5, 5), (P{0, 255, 0, 255}));
    EXPECT_EQ(at(5, 6), clear);            // the quad is two rows tall
    EXPECT_EQ(at(6, 4), clear);            // instance 2 lies outside the scissor
    // Were the viewport's rows counted from the bottom, it would cover rows 0 to 3 and the green
    // quad would show here.
    EXPECT_EQ(at(5, 0), clear);            // above the viewport
    EXPECT_TRUE(faults.empty());

    // A draw past the instance buffer's end is a fault and draws nothing.
    call.first_instance = 2;
    device().begin_pass({"past", {*target}, std::nullopt, std::nullopt});
    device().draw(call);
    device().end_pass();
    ASSERT_EQ(faults.size(), 1u);
    // Instances 2 and 3 are asked for, which need (2 + 2) × 24 = 96 bytes, but the buffer holds
    // three records, 72 bytes.
    EXPECT_NE(faults[0].find("reads instances up to byte 96"), std::string::npos);
}

TEST_F(GlesDeviceTest, HalfFloatTargetTakesTheMinimum) {
    auto field = device().create_texture({"field", 4, 4, TextureFormat::R16Float});
    ASSERT_TRUE(field.has_value()) << field.error().message();
    Program flat = flat_program(4, 4);
    // The quads overlap in columns 1 and 2, leaving column 0 to the left one alone and column 3 to
    // the right one.
    Buffer left = quad(0, 0, 3, 4), right = quad(1, 0, 4, 4);
    // The clear value lies above both drawn values, so the minimum takes the drawn value wherever
    // a quad lands. It also needs a float target, since a byte format could not hold anything
    // above 1.
    device().begin_pass({"min", {*field}, Rgba{256, 256, 256, 256}, std::nullopt});
    fill(flat, left, Blend::Min, {3, 3, 3, 3});
    fill(flat, right, Blend::Min, {1.5f, 1.5f, 1.5f, 1.5f});
    device().end_pass();

    // Read the field back through a copy that scales it into bytes.
    constexpr const char* kScale = R"(#version 320 es
precision highp float;
uniform highp sampler2D tex;
uniform vec2 size;
out vec4 frag;
void main() { frag = vec4(textureLod(tex, gl_FragCoord.xy / size, 0.0).r / 4.0, 0.0, 0.0, 1.0); }
)";
    auto scale = device().create_program({"scale", kVertex, kScale, {8, {{0, 2, 0}}}});
    ASSERT_TRUE(scale.has_value()) << scale.error().message();
    const float size[2] = {4, 4};
    ASSERT_TRUE(device().set_uniform(*scale, "size", size));
    auto bytes = device().create_texture({"bytes", 4, 4});
    Buffer all = quad(0, 0, 4, 4);
    device().begin_pass({"copy", {*bytes}, Rgba{0, 0, 0, 0}, std::nullopt});
    // Dividing by 4 brings the field into the 0 to 1 range that bytes can store: 3 becomes 0.75,
    // or 191, and 1.5 becomes 0.375, or about 96. Nearest filtering keeps neighbouring columns
    // from mixing.
    device().draw({*scale, Blend::Replace, all, {}, TextureBinding{*field, Filter::Nearest}, 0, 6});
    device().end_pass();
    auto out = read(*bytes);
    EXPECT_NEAR(out[0 * 4], 191, 1);  // only the left quad: 3 / 4
    EXPECT_NEAR(out[1 * 4], 96, 1);   // both: 1.5 / 4
    EXPECT_NEAR(out[3 * 4], 96, 1);   // only the right quad
    EXPECT_TRUE(faults.empty());
}

TEST_F(GlesDeviceTest, MultisampleTargetResolvesAtTheEndOfItsPass) {
    // The last value asks for four samples per pixel. Such a texture is only drawn into here; its
    // picture is read from the single-sample target it resolves to.
    auto msaa = device().create_texture({"msaa", 8, 8, TextureFormat::Rgba8, 4});
    ASSERT_TRUE(msaa.has_value()) << msaa.error().message();
    auto target = device().create_texture({"target", 8, 8});
    Program flat = flat_program(8, 8);
    // A triangle over the lower-left half: pixels on its diagonal are partly covered.
    const float v[6] = {0, 0, 8, 8, 0, 8};
    auto b = device().create_buffer({"tri", BufferUsage::Vertex, sizeof v});
    device().write_buffer(*b, std::as_bytes(std::span(v)));
    // The last member names the texture that receives the resolved picture when the pass ends, so
    // target must not be read before end_pass.
    device().begin_pass({"scene", {*msaa}, Rgba{0, 0, 0, 1}, *target});
    ASSERT_TRUE(device().set_uniform(flat, "colour", Rgba{1, 1, 1, 1}));
    device().draw({flat, Blend::Replace, *b, {}, std::nullopt, 0, 3});
    device().end_pass();
    auto out = read(*target);
    EXPECT_EQ(out[(7 * 8 + 0) * 4], 255);  // well inside
    EXPECT_EQ(out[(0 * 8 + 7) * 4], 0);    // well outside
    // The triangle's edge runs through pixel (3, 3) from corner to corner, so some of its samples
    // are white and some black. Their average must lie strictly between; without multisampling it
    // would be one or the other.
    const int diagonal = out[(3 * 8 + 3) * 4];
    EXPECT_GT(diagonal, 0);
    EXPECT_LT(diagonal, 255);
    // Reading the multisample texture itself is refused as a value, and the check after it shows
    // that it is not reported to the handler as well.
    EXPECT_FALSE(device().read_pixels(*msaa).has_value());
    EXPECT_TRUE(faults.empty());
}

// A prime draws nothing, also for an instanced program, and the draws after it read their own
// buffers again.
TEST_F(GlesDeviceTest, APrimeDrawsNoPixelAndTheNextDrawsReadTheirOwnBuffers) {
    // The quad is four pixels wide from the instance's origin, so an origin of (2, 0) covers the
    // right half of the target and the rest is clipped away.
    constexpr const char* kInstVertex = R"(#version 320 es
precision highp float;
layout(location = 0) in vec2 corner;
layout(location = 1) in vec2 origin;
uniform vec2 size;
void main() { gl_Position = vec4((origin + corner * 4.0) / size * 2.0 - 1.0, 0.0, 1.0); }
)";
    auto instanced = device().create_program({"instanced", kInstVertex, kFragment, {8, {{0, 2, 0}}, 8, {{1, 2, 0}}}});
    ASSERT_TRUE(instanced.has_value()) << instanced.error().message();
    const float size[2] = {4, 4};
    ASSERT_TRUE(device().set_uniform(*instanced, "size", size));
    ASSERT_TRUE(device().set_uniform(*instanced, "colour", Rgba{0, 1, 0, 1}));
    Program flat = flat_program(4, 4);
    // White and green are both unlike the blue the target is cleared to, so a pixel left behind by
    // a prime would change the readback.
    ASSERT_TRUE(device().set_uniform(flat, "colour", Rgba{1, 1, 1, 1}));
    auto source = device().create_texture({"source", 1, 1});
    auto target = device().create_texture({"target", 4, 4});
    auto msaa = device().create_texture({"msaa", 4, 4, TextureFormat::Rgba8, 4});
    ASSERT_TRUE(source && target && msaa);

    device().begin_pass({"clear", {*target}, Rgba{0, 0, 1, 1}, std::nullopt});
    device().end_pass();
    const auto before = read(*target);
    // Each blend is primed with a sampled texture, with an instanced program and for a multisample
    // target. The calls name no buffers, so a prime has to manage without the caller's vertices.
    for (const Blend blend : {Blend::Replace, Blend::PremultipliedOver, Blend::Additive}) {
        device().prime({flat, blend, {}, {}, TextureBinding{*source, Filter::Linear}}, {*target});
        device().prime({*instanced, blend, {}, {}, std::nullopt}, {*target});
        device().prime({flat, blend, {}, {}, std::nullopt}, {*msaa});
    }
    // Compares the whole image, so a single stray pixel anywhere in target fails.
    EXPECT_EQ(read(*target), before);
    EXPECT_TRUE(faults.empty());

    // The quad and the instance records of the next draws are their own, not the prime's zeros.
    Buffer left = quad(0, 0, 2, 4);
    // No clear is given, so the pass draws over what target already holds.
    device().begin_pass({"left", {*target}, std::nullopt, std::nullopt});
    device().draw({flat, Blend::Replace, left, {}, std::nullopt, 0, 6});
    device().end_pass();
    const float corners[12] = {0, 0, 1, 0, 1, 1, 0, 0, 1, 1, 0, 1};
    const float origin[2] = {2, 0};
    auto vertices = device().create_buffer({"corners", BufferUsage::Vertex, sizeof corners});
    auto records = device().create_buffer({"records", BufferUsage::Vertex, sizeof origin});
    ASSERT_TRUE(vertices && records);
    device().write_buffer(*vertices, std::as_bytes(std::span(corners)));
    device().write_buffer(*records, std::as_bytes(std::span(origin)));
    // Primed straight before the real draw of the same program, so that any vertex state the prime
    // leaves behind would be picked up by that draw unless it binds its own buffers.
    device().prime({*instanced, Blend::Replace, {}, {}, std::nullopt}, {*target});
    DrawCall call{*instanced, Blend::Replace, *vertices, {}, std::nullopt, 0, 6};
    call.instances = *records;
    call.instance_count = 1;
    // Without a clear the white left half survives this pass, and both draws can be checked in one
    // read.
    device().begin_pass({"right", {*target}, std::nullopt, std::nullopt});
    device().draw(call);
    device().end_pass();
    const auto out = read(*target);
    EXPECT_EQ(out[0], 255);                            // the left half, white
    // Pixel (3, 3) starts at byte 60. Green at 255 with red at 0 tells the instanced quad from the
    // white one.
    EXPECT_EQ(out[(3 * 4 + 3) * 4 + 1], 255);          // the right half, green
    EXPECT_EQ(out[(3 * 4 + 3) * 4 + 0], 0);
    EXPECT_TRUE(faults.empty());

    // Inside a pass a prime is a fault and does nothing.
    device().begin_pass({"open", {*target}, std::nullopt, std::nullopt});
    // The call itself is valid, like those above; only the open pass makes it a fault, and the
    // message names that pass.
    device().prime({flat, Blend::Replace, {}, {}, std::nullopt}, {*target});
    device().end_pass();
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_NE(faults[0].find("prime inside pass 'open'"), std::string::npos);
}

TEST_F(GlesDeviceTest, FaultsAreValuesOrReportsNeverCrashes) {
    auto broken = device().create_program({"broken", kVertex, "#version 320 es\nvoid main() { nonsense; }\n", {}});
    ASSERT_FALSE(broken.has_value());
    EXPECT_NE(broken.error().message().find("program 'broken'"), std::string::npos);

    // One texel over the device's own limit, so the test holds whatever that limit is. A side of
    // zero is refused too.
    auto huge = device().create_texture({"huge", device().max_texture_size() + 1, 4});
    ASSERT_FALSE(huge.has_value());
    EXPECT_NE(huge.error().message().find("largest side"), std::string::npos);
    EXPECT_FALSE(device().create_texture({"empty", 0, 4}).has_value());

    auto small = device().create_buffer({"small", BufferUsage::Vertex, 16});
    ASSERT_TRUE(small.has_value());
    std::vector<std::byte> too_much(32);
    device().write_buffer(*small, too_much);
    // The failed creations above came back as values and left this list empty, so the oversized
    // write is its first entry. write_buffer returns nothing, which leaves the handler as the only
    // way to learn of it.
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_EQ(faults[0], "write of 32 bytes exceeds buffer 'small' of 16 bytes");

    // Room for three indices of 4 bytes each. The draw below asks for six, so it would read up to
    // byte 24 of 12.
    auto indices = device().create_buffer({"indices", BufferUsage::Index, 12});
    Program flat = flat_program(4, 4);
    auto target = device().create_texture({"target", 4, 4});
    device().begin_pass({"pass", {*target}, Rgba{0, 0, 0, 1}, std::nullopt});
    device().draw({flat, Blend::Replace, *small, *indices, std::nullopt, 0, 6});
    device().end_pass();
    // The count is cumulative: the write's report plus one for the draw.
    ASSERT_EQ(faults.size(), 2u);
    EXPECT_NE(faults[1].find("reads indices up to byte 24"), std::string::npos);

    // An unknown uniform name comes back as an error to the caller.
    EXPECT_FALSE(device().set_uniform(flat, "missing", Rgba{}).has_value());
}

TEST_F(GlesDeviceTest, ProbeLeavesTheCurrentContextCurrent) {
    // The probe runs while the fixture's surface is open, so it must put back whatever context it
    // found current. OpenGL ES 3 guarantees textures of at least 2048 a side, which gives the
    // lower bound below.
    auto side = probe_max_texture_size();
    ASSERT_TRUE(side.has_value()) << side.error().message();
    EXPECT_GE(*side, 2048u);
    auto target = device().create_texture({"target", 2, 2});
    ASSERT_TRUE(target.has_value());
    // The device makes no context call of its own in this test, so the clear and the readback
    // reach the right context only if the probe restored it.
    device().begin_pass({"clear", {*target}, Rgba{1, 0, 0, 1}, std::nullopt});
    device().end_pass();
    EXPECT_EQ(read(*target)[0], 255);
    EXPECT_TRUE(faults.empty());
}

} // namespace
} // namespace lumo::gpu
