// A window surface on X11: opens, presents 60 frames, follows a resize and closes, on a private
// Xvfb.

#include "quillon/render/surface_renderer.hpp"
#include "tools/testing/xvfb.hpp"

#include "quillon/draw/draw_batch.hpp"

#include <gtest/gtest.h>
// After gtest: the X11 headers that SDL_syswm.h pulls in define None and friends as macros.
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

namespace quillon {
namespace {

TEST(RenderWindow, OpensPresentsSixtyFramesResizesAndCloses) {
    LUMO_PRIVATE_XVFB(xvfb);
    xvfb.use_in_this_process();
    if (SDL_Init(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << "SDL video: " << SDL_GetError();
    SDL_Window* window = SDL_CreateWindow("lumo window test", 0, 0, 320, 180, SDL_WINDOW_RESIZABLE);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(window, &info));
    ASSERT_EQ(info.subsystem, SDL_SYSWM_X11);

    {
        const std::vector<std::uint8_t> pixels(16 * 16 * 4, 255);
        auto made = SurfaceRenderer::create(
            160, 90, {pixels, 16, 16},
            lumo::gpu::NativeWindow{info.info.x11.display, static_cast<unsigned long>(info.info.x11.window)});
        ASSERT_TRUE(made.has_value()) << made.error().message();
        SurfaceRenderer& renderer = **made;
        renderer.resize(320, 180);

        DrawBatch batch;
        int shown = 0;
        for (int frame = 0; frame < 60; ++frame) {
            SDL_PumpEvents();
            batch.clear();
            batch.disc({80.0f + frame, 45}, 20, {1, 0.5f, 0, 1}, {1, 0.5f, 0, 1}, false);
            batch.end_segment();
            shown += renderer.present(batch, {0, 0, 0, 1}) ? 1 : 0;
        }
        EXPECT_EQ(shown, 60);

        SDL_SetWindowSize(window, 400, 400);
        SDL_PumpEvents();
        int w = 0, h = 0;
        SDL_GetWindowSize(window, &w, &h);
        renderer.resize(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h));
        EXPECT_EQ(renderer.configured_width(), static_cast<std::uint32_t>(w));
        EXPECT_TRUE(renderer.present(batch, {0, 0, 0, 1}));
    }
    SDL_DestroyWindow(window);
    SDL_Quit();
}

} // namespace
} // namespace quillon
