// Presentation: configuration, the letterbox parameters, skipped frames and lost surfaces, on
// the recording surface; and a whole frame through the off-screen GPU surface.

#include "platform/gpu/recording_surface.hpp"
#include "quillon/render/surface_renderer.hpp"
#include "quillon/tests/render_gpu.hpp"

#include "quillon/draw/draw_batch.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace quillon {
namespace {

namespace gpu = lumo::gpu;
using Strings = std::vector<std::string>;

AtlasImage atlas() { return testing::blank_atlas(16, 16); }
constexpr std::array<double, 4> kBlack{0, 0, 0, 1};

// Builds a renderer on a recording surface and keeps a plain pointer to that surface for
// inspection. The renderer owns the surface, so the pointer is good only while the renderer lives.
// The width and height are those of the scene target; the window has no size until resize is
// called.
struct Fake {
    Fake(std::uint32_t w, std::uint32_t h, bool bottom_up = true) {
        auto owned = std::make_unique<gpu::RecordingSurface>(bottom_up);
        surface = owned.get();
        auto made = SurfaceRenderer::create(w, h, atlas(), std::move(owned));
        EXPECT_TRUE(made.has_value()) << made.error().message();
        if (made) renderer = std::move(*made);
    }
    gpu::RecordingDevice& device() { return surface->recorder(); }
    // Searches the log backwards, so the latest write of a name wins. A name that was never
    // written gives an empty vector, which is why callers check the size before indexing.
    std::vector<float> last_uniform(std::string_view name) {
        for (auto it = device().uniforms.rbegin(); it != device().uniforms.rend(); ++it) {
            if (it->name == name) return it->value;
        }
        return {};
    }
    gpu::RecordingSurface* surface = nullptr;
    std::unique_ptr<SurfaceRenderer> renderer;
};

TEST(SurfaceRenderer, NothingIsShownBeforeANonZeroSize) {
    Fake f(1920, 1080);
    DrawBatch batch;
    EXPECT_FALSE(f.renderer->present(batch, kBlack));
    EXPECT_TRUE(f.device().passes.empty());
    // The frame is refused before the surface is even asked for an image.
    EXPECT_EQ(f.surface->acquired, 0);

    // One zero side is enough to leave the surface unconfigured, as happens with a minimised
    // window; the next present must still do nothing.
    f.renderer->resize(1920, 0);
    EXPECT_EQ(f.renderer->configured_height(), 0u);
    EXPECT_TRUE(f.surface->configured.empty());
    EXPECT_FALSE(f.renderer->present(batch, kBlack));
    EXPECT_TRUE(f.device().passes.empty());

    f.renderer->resize(1920, 1080);
    EXPECT_TRUE(f.renderer->present(batch, kBlack));
    // The order matters: the scene has to be in the target before the blit samples it.
    EXPECT_EQ(f.device().pass_labels(), (Strings{"scene pass", "blit pass"}));
    EXPECT_EQ(f.surface->presented, 1);
}

TEST(SurfaceRenderer, ResizeConfiguresOnceAndWritesTheAspects) {
    Fake f(1920, 1080);
    // The orientation is written during creation, before any resize, because it belongs to the
    // surface and not to its size.
    EXPECT_EQ(f.last_uniform("bottom_up"), (std::vector<float>{1}));
    f.renderer->resize(1080, 1920);
    // Counted after the first resize, so that any write by the second, identical one would show
    // up.
    const std::size_t uniforms = f.device().uniforms.size();
    f.renderer->resize(1080, 1920);
    EXPECT_EQ(f.surface->configured.size(), 1u);
    EXPECT_EQ(f.device().uniforms.size(), uniforms) << "the same size rewrites nothing";
    // The first value is the target's aspect, 1920 / 1080, and the second the window's, 1080 /
    // 1920. Their ratio, 0.5625 / 1.7777778 = 0.31640625, is the share of the height that the
    // image fills.
    const auto params = f.last_uniform("params");
    ASSERT_EQ(params.size(), 2u);
    EXPECT_FLOAT_EQ(params[0], 1.7777778f);
    EXPECT_FLOAT_EQ(params[1], 0.5625f);
    // A target wider than the window fills its width and 0.5625 / 1.7777778 of its height.
    EXPECT_FLOAT_EQ(shade::blit_vertex(0, params[0], params[1], true).clip.y, -0.31640625f);
}

TEST(SurfaceRenderer, BlitPassShowsTheTargetOverOpaqueBars) {
    Fake f(64, 32);
    f.renderer->resize(100, 100);
    DrawBatch batch;
    ASSERT_TRUE(f.renderer->present(batch, {0.2, 0.3, 0.4, 0.5}));
    const auto& blit = f.device().passes.back();
    EXPECT_EQ(blit.label, "blit pass");
    EXPECT_EQ(blit.target, "surface");
    // The colour passes through but the alpha of 0.5 is replaced by 1, so the bars stay opaque
    // whatever the caller gives.
    EXPECT_EQ(blit.clear, (gpu::Rgba{0.2f, 0.3f, 0.4f, 1.0f}));
    ASSERT_EQ(blit.draws.size(), 1u);
    EXPECT_EQ(blit.draws[0].program, "blit pipeline");
    EXPECT_EQ(blit.draws[0].texture, "target");
    EXPECT_EQ(blit.draws[0].count, 6u);
    EXPECT_EQ(blit.draws[0].blend, gpu::Blend::Replace);
}

TEST(SurfaceRenderer, LostSurfaceSkipsTheFrameAndIsConfiguredAgain) {
    Fake f(64, 32);
    f.renderer->resize(100, 50);
    DrawBatch batch;
    for (gpu::Acquire failure : {gpu::Acquire::Lost, gpu::Acquire::Outdated}) {
        // Each queued result answers one acquire. Once the queue is empty, acquiring succeeds
        // again, which the last present of this test relies on.
        f.surface->next_acquire.push_back(failure);
        const std::size_t configured = f.surface->configured.size();
        EXPECT_FALSE(f.renderer->present(batch, kBlack));
        // Exactly one more configure, with the size already in use, so the caller need not call
        // resize again.
        EXPECT_EQ(f.surface->configured.size(), configured + 1);
        EXPECT_EQ(f.surface->configured.back(), (std::pair<std::uint32_t, std::uint32_t>{100, 50}));
        EXPECT_EQ(f.renderer->configured_width(), 100u);
        EXPECT_EQ(f.surface->presented, 0);
    }
    // Other failures only skip the frame.
    f.surface->next_acquire.push_back(gpu::Acquire::Timeout);
    // Taken again after the loop, since both earlier failures added a configure.
    const std::size_t configured = f.surface->configured.size();
    EXPECT_FALSE(f.renderer->present(batch, kBlack));
    EXPECT_EQ(f.surface->configured.size(), configured);
    // The next frame is shown.
    EXPECT_TRUE(f.renderer->present(batch, kBlack));
    EXPECT_EQ(f.surface->presented, 1);
}

TEST(SurfaceRenderer, CreationErrors) {
    auto surface = std::make_unique<gpu::RecordingSurface>();
    // The surface's own reason must survive inside the parentheses of the message shown to the
    // user.
    surface->fail_device = "OpenGL ES 3.2 is required";
    auto made = SurfaceRenderer::create(64, 32, atlas(), std::move(surface));
    ASSERT_FALSE(made.has_value());
    EXPECT_EQ(made.error().message(), "没有支持该窗口的 GPU 适配器(OpenGL ES 3.2 is required)");

    // This overload takes a native window handle. An empty one fails while the surface is being
    // created, so the message names that step and not the adapter.
    auto window = SurfaceRenderer::create(64, 32, atlas(), gpu::NativeWindow{});
    ASSERT_FALSE(window.has_value());
    EXPECT_EQ(window.error().message(), "create surface: no X11 window");
}

// A whole frame on the GPU: a slider body drawn between two quads lands above the first and
// below the second; the letterboxed image sits between bars in the surface.
TEST(SurfaceRendererGpu, BodyKeepsItsPlaceInTheDrawOrderAndTheFrameIsLetterboxed) {
    // Runs the same frame with NO_MSAA set and then unset. The cast gives both list elements one
    // type, without which the loop could not deduce it. The variable is changed before the surface
    // and renderer are created, so both are built under the setting being tested.
    for (const char* no_msaa : {"1", static_cast<const char*>(nullptr)}) {
        if (no_msaa) {
            setenv("NO_MSAA", no_msaa, 1);
        } else {
            unsetenv("NO_MSAA");
        }
        auto opened = gpu::OffscreenSurface::create();
        if (!opened) GTEST_SKIP() << "no off-screen OpenGL ES: " << opened.error().message();
        // Taken before the surface is moved into the renderer, as it is needed later to read the
        // pixels.
        gpu::OffscreenSurface* surface = opened->get();
        auto made = SurfaceRenderer::create(48, 24, atlas(), std::move(*opened));
        ASSERT_TRUE(made.has_value()) << made.error().message();
        auto& renderer = **made;
        renderer.resize(48, 48);

        DrawBatch batch;
        const Colour red{1, 0, 0, 1}, blue{0, 0, 1, 1};
        batch.rounded_rect({12, 12}, {24, 24}, 0, red, red, false);  // left half: under the body
        SliderBody body;
        // The body runs along y = 12 with radius 6, so it covers about rows 6 to 18 and crosses
        // both quads.
        body.path_segments = {{{4, 12}, {44, 12}}};
        body.body_colour = {0, 1, 0, 1};
        body.border_colour = {0, 1, 0, 1};
        body.radius = 6;
        body.border_width = 1;
        batch.bodies.push_back(body);
        // The mark stores how many indices have been batched so far, which places body 0 after the
        // first quad. It must be pushed before the second quad adds its own indices.
        batch.body_marks.push_back({batch.closed_indices + batch.open_indices, 0});
        batch.rounded_rect({36, 12}, {24, 24}, 0, blue, blue, false);  // right half: over it
        batch.end_segment();
        ASSERT_TRUE(renderer.present(batch, {0, 0, 0, 1}));

        auto target = surface->device().read_pixels(renderer.renderer().target());
        ASSERT_TRUE(target.has_value());
        auto at = [&](const std::vector<std::uint8_t>& px, int w, int x, int y) {
            const std::uint8_t* p = &px[(static_cast<std::size_t>(y) * w + x) * 4];
            return std::array<int, 4>{p[0], p[1], p[2], p[3]};
        };
        EXPECT_EQ(at(*target, 48, 12, 12), (std::array<int, 4>{0, 255, 0, 255})) << "body over the first quad";
        // Row 2 is about 10 pixels from the centre line, beyond the radius of 6.
        EXPECT_EQ(at(*target, 48, 12, 2), (std::array<int, 4>{255, 0, 0, 255})) << "first quad away from the body";
        EXPECT_EQ(at(*target, 48, 36, 12), (std::array<int, 4>{0, 0, 255, 255})) << "second quad over the body";

        // A 2:1 target in a square surface: bars above and below (rows 0-11 and 36-47).
        auto shown = surface->read_pixels();
        ASSERT_TRUE(shown.has_value());
        EXPECT_EQ(at(*shown, 48, 24, 4), (std::array<int, 4>{0, 0, 0, 255}));
        EXPECT_EQ(at(*shown, 48, 24, 44), (std::array<int, 4>{0, 0, 0, 255}));
        // The image starts at surface row 12, so row 14 shows target row 2, in the red quad above
        // the body. Row 33 likewise shows row 21, in the blue quad below it.
        EXPECT_EQ(at(*shown, 48, 6, 14), (std::array<int, 4>{255, 0, 0, 255})) << "image top, not flipped";
        EXPECT_EQ(at(*shown, 48, 42, 33), (std::array<int, 4>{0, 0, 255, 255}));
    }
    // The environment belongs to the whole process, so it is cleared for the tests that run
    // afterwards.
    unsetenv("NO_MSAA");
}

} // namespace
} // namespace quillon
