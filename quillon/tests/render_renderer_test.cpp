// The renderer's objects and the passes of a frame, on the recording device.

#include "platform/gpu/recording_device.hpp"
#include "quillon/render/body_vertex.hpp"
#include "quillon/render/renderer.hpp"
#include "quillon/tests/render_gpu.hpp"

#include "platform/sys/log.hpp"
#include "quillon/draw/draw_batch.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace quillon::renderer_test {
namespace {

namespace gpu = lumo::gpu;
using Strings = std::vector<std::string>;

AtlasImage atlas() { return testing::blank_atlas(64, 32); }

// Sets an environment variable for one scope, or removes it when the value is null. The destructor
// leaves the variable unset, whatever it held before. Only the pointer to the name is kept, so the
// name must outlive the object, as a string literal does. Declare it ahead of the renderer, whose
// sample count and read-back buffers are settled at creation.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnv() { unsetenv(name_); }

private:
    const char* name_;
};

// Gives null after recording the failure, so a caller has to check the pointer before use. The
// streamed message is evaluated only when the check fails, so error() is not called on a renderer
// that was made.
std::unique_ptr<Renderer> make(gpu::RecordingDevice& device, std::uint32_t w = 64, std::uint32_t h = 32) {
    auto renderer = Renderer::create(device, w, h, atlas());
    EXPECT_TRUE(renderer.has_value()) << renderer.error().message();
    return renderer ? std::move(*renderer) : nullptr;
}

TEST(Renderer, CreatesItsObjectsWithTheirLabelsAndSizes) {
    // Both switches are cleared so that settings of the machine running the tests cannot change
    // the sample count or drop the read-back buffers.
    ScopedEnv msaa("NO_MSAA", nullptr), readback("NO_READBACK", nullptr);
    gpu::RecordingDevice device;
    auto r = make(device, 1920, 1080);
    ASSERT_TRUE(r);
    EXPECT_EQ(device.programs, (Strings{"scene pipeline", "body prepass", "body main"}));
    EXPECT_EQ(r->sample_count(), 4u);
    EXPECT_EQ(device.texture("msaa")->samples, 4u);
    EXPECT_EQ(device.texture("target")->samples, 1u);
    EXPECT_EQ(device.texture("body distfield")->format, gpu::TextureFormat::R16Float);
    EXPECT_EQ(device.texture("atlas")->width, 64u);
    EXPECT_EQ(device.texture_writes, (Strings{"atlas"}));
    EXPECT_EQ(device.buffer("vbo")->size, 4u << 20);
    EXPECT_EQ(device.buffer("ibo")->size, 8u << 20);
    EXPECT_EQ(device.buffer("body vbo")->size, 16u << 20);
    EXPECT_EQ(device.buffer("body ibo")->size, 8u << 20);
    ASSERT_EQ(r->readback_buffers().size(), 3u);
    // A row is 1920 × 4 = 7680 bytes, already a multiple of 256, so no padding is added: 7680 ×
    // 1080 = 8,294,400.
    EXPECT_EQ(device.buffer("readback 2")->size, 8'294'400u);
    // The target size reaches every scene program once.
    ASSERT_EQ(device.uniforms.size(), 3u);
    EXPECT_EQ(device.uniforms[0].name, "screen_size");
    EXPECT_EQ(device.uniforms[0].value, (std::vector<float>{1920, 1080}));
}

TEST(Renderer, SwitchesAndRowPadding) {
    // Both switches go by being set, not by their value: an empty NO_MSAA turns multisampling off,
    // and NO_READBACK at 0 still removes the read-back buffers.
    for (const char* value : {"1", ""}) {
        ScopedEnv msaa("NO_MSAA", value), readback("NO_READBACK", "0");
        gpu::RecordingDevice device;
        auto r = make(device);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->sample_count(), 1u) << "NO_MSAA='" << value << "'";
        EXPECT_EQ(device.texture("msaa")->samples, 1u);
        EXPECT_TRUE(r->readback_buffers().empty());
    }
    {
        ScopedEnv msaa("NO_MSAA", "\xff\xfe");  // not valid UTF-8: ignored
        EXPECT_EQ(msaa_sample_count(), 4u);
    }
    // Rows are padded up to a multiple of 256 bytes at 4 bytes a pixel: 1 pixel needs 4 and gets
    // 256, 64 need exactly 256, and 65 need 260 and get 512.
    for (auto [width, padded] : {std::pair{1u, 256u}, {64u, 256u}, {65u, 512u}}) {
        gpu::RecordingDevice device;
        auto r = make(device, width, 4);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->padded_row_bytes(), padded) << width;
    }
}

// The error names the program that failed. The scene pipeline is the first program built, so it is
// the one that takes the planned failure.
TEST(Renderer, CreationFailuresAreErrorValues) {
    gpu::RecordingDevice device;
    device.fail_next_program = "does not compile";
    auto r = Renderer::create(device, 64, 32, atlas());
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message(), "request device: program 'scene pipeline': does not compile");

    // The target is 64 wide, beyond the 32 this device is made with.
    gpu::RecordingDevice small(32);
    EXPECT_FALSE(Renderer::create(small, 64, 32, atlas()).has_value());
    EXPECT_FALSE(Renderer::create(device, 0, 32, atlas()).has_value());
}

TEST(Renderer, UploadAtlasReplacesOnlyTheAtlas) {
    gpu::RecordingDevice device;
    auto r = make(device);
    ASSERT_TRUE(r);
    const gpu::Texture before = r->atlas();
    // 128 × 16 × 4 is 8192 bytes. The same data is later offered as a 64 × 64 image, which needs
    // 16384, and is refused.
    const std::vector<std::uint8_t> bigger(128 * 16 * 4, 1);
    ASSERT_TRUE(r->upload_atlas({bigger, 128, 16}));
    EXPECT_NE(r->atlas(), before);
    EXPECT_EQ(device.destroyed, (Strings{"atlas"}));
    EXPECT_EQ(r->atlas_width(), 128u);
    EXPECT_EQ(device.texture("atlas")->width, 128u);
    // A bad image leaves the old atlas in place.
    EXPECT_FALSE(r->upload_atlas({bigger, 64, 64}).has_value());
    EXPECT_EQ(device.texture("atlas")->width, 128u);
}

TEST(Renderer, AnAtlasOfTheSameSizeRewritesOnlyTheTilesThatChanged) {
    gpu::RecordingDevice device;
    auto r = Renderer::create(device, 64, 32, AtlasImage{std::vector<std::uint8_t>(600 * 300 * 4, 0), 600, 300});
    ASSERT_TRUE(r.has_value());
    const gpu::Texture texture = (*r)->atlas();
    using Rects = std::vector<std::pair<std::string, gpu::PixelRect>>;

    // Tiles of 256 pixels: three across (the last 88 wide), two down (the last 44 high).
    std::vector<std::uint8_t> pixels(600 * 300 * 4, 0);
    ASSERT_TRUE((*r)->upload_atlas({pixels, 600, 300}));
    EXPECT_TRUE(device.texture_rect_writes.empty());
    // The last pixel, (599, 299), lies in the bottom right tile, and (300, 10) in the middle tile
    // of the top row. One changed channel is enough to rewrite a tile, and the writes come out row
    // by row, not in the order of these edits.
    pixels[(299 * 600 + 599) * 4] = 7;
    pixels[(10 * 600 + 300) * 4 + 3] = 9;
    ASSERT_TRUE((*r)->upload_atlas({pixels, 600, 300}));
    EXPECT_EQ(device.texture_rect_writes, (Rects{{"atlas", {256, 0, 256, 256}}, {"atlas", {512, 256, 88, 44}}}));
    // The texture stays: nothing was made or destroyed, and the whole image was written once.
    EXPECT_EQ((*r)->atlas(), texture);
    EXPECT_TRUE(device.destroyed.empty());
    EXPECT_EQ(device.texture_writes, (Strings{"atlas"}));

    // The comparison is with the image uploaded last, so sending the edited one again writes
    // nothing.
    device.texture_rect_writes.clear();
    ASSERT_TRUE((*r)->upload_atlas({pixels, 600, 300}));
    EXPECT_TRUE(device.texture_rect_writes.empty());
    std::fill(pixels.begin(), pixels.end(), std::uint8_t{1});
    ASSERT_TRUE((*r)->upload_atlas({pixels, 600, 300}));
    // Every pixel differs, so all 3 × 2 tiles are written.
    EXPECT_EQ(device.texture_rect_writes.size(), 6u);
}

struct CapturingSink final : lumo::log::Sink {
    bool enabled(lumo::log::Level level, std::string_view) const override { return level == lumo::log::Level::Error; }
    void write(lumo::log::Level, std::string_view target, std::string_view message) override {
        records.emplace_back(std::string(target) + " | " + std::string(message));
    }
    Strings records;
};

TEST(Renderer, GpuFaultsAreLoggedAndNeverStopDrawing) {
    gpu::RecordingDevice device;
    auto r = make(device);
    ASSERT_TRUE(r);
    CapturingSink sink;
    lumo::log::set_sink(&sink);
    ::testing::internal::CaptureStderr();
    // A write larger than its buffer is rejected at once, through the device's handler.
    const gpu::Buffer small = *device.create_buffer({"small", gpu::BufferUsage::Vertex, 4});
    // The write goes straight to the device, not through the renderer, yet the report appears
    // under the renderer's log target and on standard error.
    device.write_buffer(small, std::vector<std::byte>(8));
    const std::string err = ::testing::internal::GetCapturedStderr();
    // The sink is a local object, so the logger has to let go of it before the test ends.
    lumo::log::set_sink(nullptr);
    EXPECT_EQ(sink.records,
              (Strings{"quillon::render | gles 未捕获错误(不致命): write of 8 bytes exceeds buffer 'small' of 4 bytes"}));
    EXPECT_EQ(err, "gles uncaptured error: write of 8 bytes exceeds buffer 'small' of 4 bytes\n");

    DrawBatch batch;
    batch.disc({8, 8}, 3, {1, 0, 0, 1}, {1, 0, 0, 1}, false);
    batch.end_segment();
    device.clear_records();
    r->render(batch, {0, 0, 0, 1});
    EXPECT_EQ(device.pass_labels(), (Strings{"scene pass"}));
    EXPECT_TRUE(device.faults.empty());
}

// Member order matters. The switch is cleared before SetUp() makes the renderer, and the renderer
// is declared after the device, so it is destroyed first and does not outlive the device it was
// given. Discs and bodies go into the batch in paint order before a frame is drawn.
class RendererFrame : public ::testing::Test {
protected:
    void SetUp() override { renderer = make(device); }
    // Closes the open run, without which the last discs would not be drawn, and drops earlier
    // records, so what a test reads afterwards belongs to this frame. The batch itself is kept; a
    // second call draws its contents again.
    void render() {
        batch.end_segment();
        device.clear_records();
        renderer->render(batch, {0, 0, 0, 1});
    }
    void add_body(int segments) {
        SliderBody body;
        for (int i = 0; i < segments; ++i) body.path_segments.push_back({{10.0f * i, 5}, {10.0f * i + 10, 5}});
        body.radius = 4;
        batch.bodies.push_back(body);
        // The mark is the number of indices added so far, so the body falls between what was added
        // before and after it. After one disc it is 6.
        batch.body_marks.push_back({batch.closed_indices + batch.open_indices, batch.bodies.size() - 1});
    }
    void sprite_like(bool additive) { batch.disc({8, 8}, 3, {1, 0, 0, 1}, {1, 0, 0, 1}, additive); }

    ScopedEnv msaa{"NO_MSAA", nullptr};
    gpu::RecordingDevice device;
    std::unique_ptr<Renderer> renderer;
    DrawBatch batch;
};

TEST_F(RendererFrame, WithoutBodiesOnePassResolves) {
    sprite_like(false);
    sprite_like(true);
    render();
    ASSERT_EQ(device.pass_labels(), (Strings{"scene pass"}));
    const auto& pass = device.passes[0];
    EXPECT_EQ(pass.target, "msaa");
    EXPECT_EQ(pass.resolve, "target");
    EXPECT_EQ(pass.clear, (gpu::Rgba{0, 0, 0, 1}));
    ASSERT_EQ(pass.draws.size(), 2u);
    EXPECT_EQ(pass.draws[0].program, "scene pipeline");
    EXPECT_EQ(pass.draws[0].blend, gpu::Blend::PremultipliedOver);
    EXPECT_EQ(pass.draws[0].texture, "atlas");
    EXPECT_EQ(pass.draws[1].blend, gpu::Blend::Additive);
    EXPECT_EQ(pass.draws[1].first, 6u);
    EXPECT_EQ(pass.draws[1].count, 6u);
    // Only the non-empty lists are uploaded.
    ASSERT_EQ(device.uploads.size(), 2u);
    EXPECT_EQ(device.uploads[0].buffer, "vbo");
    EXPECT_EQ(device.uploads[0].bytes.size(), 8 * sizeof(SceneVertex));
    EXPECT_EQ(device.uploads[1].buffer, "ibo");
}

TEST_F(RendererFrame, WithoutMultisamplingTheTargetIsDrawnDirectly) {
    // Only the renderer made below comes under this switch; the fixture's own already exists with
    // multisampling and is not used here.
    ScopedEnv off("NO_MSAA", "1");
    gpu::RecordingDevice plain;
    auto r = make(plain);
    sprite_like(false);
    add_body(1);
    sprite_like(false);
    batch.end_segment();
    r->render(batch, {0, 0, 0, 1});
    EXPECT_EQ(plain.pass_labels(), (Strings{"clear pass", "scene segment", "body prepass", "body composite", "scene segment"}));
    for (const auto& pass : plain.passes) {
        // The prepass fills the distance field, so it has a target of its own.
        if (pass.label != "body prepass") {
            EXPECT_EQ(pass.target, "target") << pass.label;
        }
        EXPECT_EQ(pass.resolve, "") << pass.label;
    }
    DrawBatch empty;
    plain.clear_records();
    r->render(empty, {0, 0, 0, 1});
    ASSERT_EQ(plain.passes.size(), 1u);
    EXPECT_EQ(plain.passes[0].resolve, "");
}

TEST_F(RendererFrame, BodiesInterleaveWithTheBatchInTheirOwnPasses) {
    // Discs take six indices each, so the marks fall at 6 and 18. The two additive discs around
    // the second body cannot share a draw, although their blend is the same.
    sprite_like(false);
    add_body(2);
    sprite_like(false);
    sprite_like(true);
    add_body(3);
    sprite_like(true);
    render();
    EXPECT_EQ(device.pass_labels(), (Strings{"clear pass", "scene segment", "body prepass", "body composite",
                                             "scene segment", "body prepass", "body composite", "scene segment",
                                             "resolve pass"}));
    const auto& p = device.passes;
    EXPECT_EQ(p[0].clear, (gpu::Rgba{0, 0, 0, 1}));
    EXPECT_TRUE(p[0].draws.empty());
    // Batch indices sit behind the 2 × 6 composite indices.
    ASSERT_EQ(p[1].draws.size(), 1u);
    EXPECT_EQ(p[1].draws[0].first, 12u);
    EXPECT_EQ(p[1].draws[0].count, 6u);
    // Body 0: its two segments' indices, then its composite quad.
    EXPECT_EQ(p[2].target, "body distfield");
    // Min blending keeps the smaller value, so the field has to start high for a distance to be
    // written.
    EXPECT_EQ(p[2].clear, (gpu::Rgba{256, 256, 256, 256}));
    EXPECT_EQ(p[2].draws[0].program, "body prepass");
    EXPECT_EQ(p[2].draws[0].blend, gpu::Blend::Min);
    EXPECT_EQ(p[2].draws[0].vertices, "body vbo");
    EXPECT_EQ(p[2].draws[0].first, 0u);
    EXPECT_EQ(p[2].draws[0].count, 12u);
    // No clear: the composite goes over what the earlier passes drew.
    EXPECT_EQ(p[3].clear, std::nullopt);
    EXPECT_EQ(p[3].draws[0].program, "body main");
    EXPECT_EQ(p[3].draws[0].texture, "body distfield");
    EXPECT_EQ(p[3].draws[0].filter, gpu::Filter::Nearest);
    EXPECT_EQ(p[3].draws[0].first, 0u);
    EXPECT_EQ(p[3].draws[0].count, 6u);
    // The run between the bodies holds a normal and an additive draw.
    ASSERT_EQ(p[4].draws.size(), 2u);
    // 12 composite indices plus the first disc's 6.
    EXPECT_EQ(p[4].draws[0].first, 18u);
    EXPECT_EQ(p[4].draws[1].blend, gpu::Blend::Additive);
    // Body 1 follows body 0's 2 × 6 indices and has 3 × 6 of its own.
    EXPECT_EQ(p[5].draws[0].first, 12u);
    EXPECT_EQ(p[5].draws[0].count, 18u);
    EXPECT_EQ(p[6].draws[0].first, 6u);
    EXPECT_EQ(p[8].target, "msaa");
    EXPECT_EQ(p[8].resolve, "target");
    EXPECT_TRUE(p[8].draws.empty());

    // Uploads in order: body vertices, body indices, scene vertices, scene indices; the batch's
    // vertex references move past the 8 composite vertices.
    ASSERT_EQ(device.uploads.size(), 4u);
    EXPECT_EQ(device.uploads[0].buffer, "body vbo");
    EXPECT_EQ(device.uploads[0].bytes.size(), 5 * 4 * sizeof(BodyVertex));
    EXPECT_EQ(device.uploads[1].buffer, "body ibo");
    EXPECT_EQ(device.uploads[2].buffer, "vbo");
    EXPECT_EQ(device.uploads[3].buffer, "ibo");
    std::vector<std::uint32_t> indices(device.uploads[3].bytes.size() / 4);
    std::memcpy(indices.data(), device.uploads[3].bytes.data(), device.uploads[3].bytes.size());
    EXPECT_EQ(indices[12], 8u);
    EXPECT_TRUE(device.faults.empty());
}

// A software driver builds a pipeline's code at its first draw, a stall of up to a few hundred
// milliseconds: every program, blend, target and texture a frame draws with was primed when the
// renderer was made, with and without multisampling, and the priming drew no pass.
TEST_F(RendererFrame, EveryPipelineOfAFrameWasPrimedWhenTheRendererWasMade) {
    for (const char* no_msaa : {static_cast<const char*>(nullptr), "1"}) {
        ScopedEnv samples("NO_MSAA", no_msaa);
        gpu::RecordingDevice fresh;
        auto r = make(fresh);
        EXPECT_TRUE(fresh.passes.empty());
        // Copied before the frame is drawn, so a pipeline primed while drawing would not count.
        const auto primes = fresh.primes;
        // Two for the scene, normal and additive, plus the prepass and the composite.
        EXPECT_EQ(primes.size(), 4u);
        DrawBatch frame;
        frame.disc({8, 8}, 3, {1, 0, 0, 1}, {1, 0, 0, 1}, false);
        frame.disc({8, 8}, 3, {1, 0, 0, 1}, {1, 0, 0, 1}, true);
        SliderBody body;
        body.path_segments.push_back({{0, 5}, {10, 5}});
        body.radius = 4;
        frame.bodies.push_back(body);
        frame.body_marks.push_back({frame.closed_indices + frame.open_indices, 0});
        frame.disc({8, 8}, 3, {1, 0, 0, 1}, {1, 0, 0, 1}, true);
        frame.end_segment();
        r->render(frame, {0, 0, 0, 1});
        std::size_t draws = 0;
        for (const auto& pass : fresh.passes) {
            for (const auto& draw : pass.draws) {
                ++draws;
                const gpu::RecordingDevice::PrimeRecord used{draw.program, draw.blend, pass.target, draw.texture};
                EXPECT_NE(std::find(primes.begin(), primes.end(), used), primes.end())
                    << draw.program << " into " << pass.target << (no_msaa ? " without" : " with") << " multisampling";
            }
        }
        // Normal disc, additive disc, prepass, composite, and the additive disc after the body.
        // The count shows that the loop above did look at draws.
        EXPECT_EQ(draws, 5u);
        EXPECT_TRUE(fresh.faults.empty());
    }
}

TEST_F(RendererFrame, BodyWithoutSegmentsDrawsAnEmptyRange) {
    add_body(0);
    sprite_like(false);
    render();
    EXPECT_EQ(device.pass_labels(),
              (Strings{"clear pass", "body prepass", "body composite", "scene segment", "resolve pass"}));
    // The prepass still runs for such a body, with nothing to draw.
    EXPECT_EQ(device.passes[1].draws[0].count, 0u);
}

// end_segment() turns open indices into a run. The second disc's six are uploaded with the rest,
// 12 in all, but no run names them, so one draw remains.
TEST_F(RendererFrame, UnclosedIndicesAreUploadedButNotDrawn) {
    sprite_like(false);
    batch.end_segment();
    sprite_like(false);  // left open
    device.clear_records();
    renderer->render(batch, {0, 0, 0, 1});
    ASSERT_EQ(device.passes[0].draws.size(), 1u);
    EXPECT_EQ(device.uploads[1].bytes.size(), 12 * sizeof(std::uint32_t));
}

TEST_F(RendererFrame, BuffersGrowToThePowerOfTwoAndNeverShrink) {
    // 5,000,000 bytes of vertices need more than the 4 MiB buffer.
    const std::size_t quads = 5'000'000 / (4 * sizeof(SceneVertex)) + 1;
    // The quad count is rounded down and one added, so the data passes 5,000,000 bytes, and the
    // next power of two is 8,388,608.
    for (std::size_t i = 0; i < quads; ++i) sprite_like(false);
    render();
    ASSERT_NE(device.buffer("vbo(grown)"), nullptr);
    EXPECT_EQ(device.buffer("vbo(grown)")->size, 8'388'608u);
    EXPECT_EQ(device.buffer("vbo"), nullptr);
    EXPECT_EQ(device.destroyed, (Strings{"vbo"}));
    EXPECT_EQ(device.passes[0].draws[0].vertices, "vbo(grown)");

    // A small frame after a large one keeps the grown buffer: nothing is made smaller or
    // destroyed.
    batch.clear();
    sprite_like(false);
    render();
    EXPECT_EQ(device.buffer("vbo(grown)")->size, 8'388'608u);
    EXPECT_TRUE(device.destroyed.empty());
}

TEST_F(RendererFrame, CompositeQuadsCountTowardsTheBufferSize) {
    // Exactly fill the 4 MiB vertex buffer with the batch; one body's four vertices tip it over.
    const std::size_t quads = (4u << 20) / (4 * sizeof(SceneVertex));
    // The quad count is rounded down, so less than one quad of room is left and four more vertices
    // cannot fit.
    for (std::size_t i = 0; i < quads; ++i) sprite_like(false);
    render();
    EXPECT_EQ(device.buffer("vbo(grown)"), nullptr);
    // The discs are still in the batch, so only the body's composite quad is new to the vertex
    // buffer; its segment goes to the body buffer, which stays at 16 MiB.
    add_body(1);
    render();
    ASSERT_NE(device.buffer("vbo(grown)"), nullptr);
    EXPECT_EQ(device.buffer("vbo(grown)")->size, 8u << 20);
    EXPECT_EQ(device.buffer("body vbo")->size, 16u << 20);
}

} // namespace
} // namespace quillon::renderer_test
