// A window of the renderer's loop on a private Xvfb, drawn through the GPU surface renderer the
// way the renderer presents its frames, and read back by the harness's screenshot.

#include "platform/gpu/tests/driver_leaks.hpp"
#include "platform/window/event_loop.hpp"
#include "quillon/draw/draw_batch.hpp"
#include "quillon/render/surface_renderer.hpp"
#include "src/wall/wall_user_event.hpp"
#include "tools/testing/screenshot.hpp"
#include "tools/testing/xvfb.hpp"

#include <gtest/gtest.h>

// The GPU driver's and SDL's own allocations are not ours to free.
LUMO_SUPPRESS_DRIVER_LEAKS()

namespace lumo::wall {
namespace {

TEST(WallWindowOnX11, APresentedFrameIsWhatTheScreenShows) {
    LUMO_PRIVATE_XVFB(xvfb, "320x240x24");
    LUMO_REQUIRE_PROGRAM("ffmpeg");
    xvfb.use_in_this_process();
    auto loop = window::EventLoop<WallUserEvent>::create();
    ASSERT_TRUE(loop.has_value());
    // Borderless at the origin: no window manager runs, so the window's pixels start at (0, 0).
    auto window = (*loop)->create_window({"lumo wallpaper", 320, 240, false, false, true});
    ASSERT_TRUE(window.has_value()) << window.error().message();
    auto handles = (*window)->native_handles();
    ASSERT_TRUE(handles.has_value());

    const std::vector<std::uint8_t> atlas(4 * 4 * 4, 255);
    auto surface = quillon::SurfaceRenderer::create(320, 240, {atlas, 4, 4}, *handles);
    ASSERT_TRUE(surface.has_value()) << surface.error().message();
    (*surface)->resize(320, 240);
    quillon::DrawBatch batch;
    batch.end_segment();
    // Two frames: the first may be swallowed while the window is being mapped.
    for (int i = 0; i < 2; ++i) ASSERT_TRUE((*surface)->present(batch, {0.0, 0.25, 1.0, 1.0}));

    const auto shot = lumo::testing::grab_screen(xvfb.display(), 0, 0, 320, 240);
    ASSERT_TRUE(shot.has_value());
    for (const auto& [x, y] : {std::pair(5u, 5u), std::pair(160u, 120u), std::pair(314u, 234u)}) {
        const auto p = shot->pixel(x, y);
        EXPECT_LE(p[0], 2) << x << "," << y;
        EXPECT_NEAR(p[1], 64, 2) << x << "," << y;
        EXPECT_GE(p[2], 253) << x << "," << y;
    }
    if (const char* out = std::getenv("LUMO_SCREENSHOT_DIR")) {
        lumo::testing::grab_screen_png(xvfb.display(), 0, 0, 320, 240, std::filesystem::path(out) / "wall_window.png");
    }
    surface->reset();
    window->reset();
}

} // namespace
} // namespace lumo::wall
