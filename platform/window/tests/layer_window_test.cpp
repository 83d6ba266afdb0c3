// A layer window against a compositor in the process: the layer surface it asks for, its size
// from the configure, redraws paced by frame callbacks without the loop spinning while one is
// out, and the compositor closing it.

#include "platform/wayland/connection.hpp"
#include "platform/window/event_loop.hpp"
#include "platform/window/tests/fake_compositor.hpp"

#include <gtest/gtest.h>

namespace lumo::window {
namespace {

using namespace std::chrono_literals;
using Event = EventLoop<int>::Event;

struct Fixture {
    Fixture() {
        auto made = EventLoop<int>::create();
        EXPECT_TRUE(made.has_value());
        loop = std::move(*made);
        auto opened = wayland::Connection::open(compositor.socket().c_str());
        EXPECT_TRUE(opened.has_value()) << (opened ? "" : opened.error().message());
        if (opened) connection = std::shared_ptr<wayland::Connection>(std::move(*opened));
        loop->use_wayland(connection);
    }
    Result<std::shared_ptr<Window>> open() {
        WindowAttributes a{"lumo wallpaper", 100, 100, false, false, false};
        a.position = std::pair(0, 0);
        a.desktop_type = true;
        return loop->create_window(a);
    }
    testing::FakeCompositor compositor;
    std::unique_ptr<EventLoop<int>> loop;
    std::shared_ptr<wayland::Connection> connection;
};

TEST(LayerWindow, IsABackgroundLayerSurfaceOverTheWholeOutputThatTakesNoInputSizedByItsConfigure) {
    Fixture f;
    ASSERT_TRUE(f.connection);
    auto window = f.open();
    ASSERT_TRUE(window.has_value()) << window.error().message();
    ASSERT_TRUE(f.connection->roundtrip().has_value());
    const auto layers = f.compositor.layers();
    ASSERT_EQ(layers.size(), 1u);
    EXPECT_EQ(layers[0].layer, ZWLR_LAYER_SHELL_V1_LAYER_BACKGROUND);
    EXPECT_EQ(layers[0].scope, "lumo");
    EXPECT_EQ(layers[0].width, 0u);
    EXPECT_EQ(layers[0].height, 0u);
    EXPECT_EQ(layers[0].anchor, 15u);
    EXPECT_EQ(layers[0].zone, -1);
    EXPECT_EQ(layers[0].keyboard, 0u);
    EXPECT_EQ(layers[0].acked, 7u);
    EXPECT_TRUE(layers[0].input_region_empty);
    auto handles = (*window)->native_handles();
    ASSERT_TRUE(handles.has_value());
    EXPECT_TRUE(handles->wayland());
    EXPECT_EQ(handles->refresh_mhz, 60000u);

    // The configure's size reaches the handler as a resize.
    std::vector<WindowEvent> seen;
    ASSERT_TRUE(f.loop->run([&](Event e) {
                          if (auto* w = std::get_if<WindowEvent>(&e)) seen.push_back(*w);
                          if (std::holds_alternative<AboutToWait>(e)) f.loop->exit();
                      }).has_value());
    EXPECT_EQ(seen, (std::vector<WindowEvent>{{WindowEvent::Kind::Resized, (*window)->id(), 640, 480}}));
    window->reset();
    ASSERT_TRUE(f.connection->roundtrip().has_value());
    EXPECT_TRUE(f.compositor.layers()[0].destroyed);
}

// A redraw asked while the last frame's callback is out comes with the callback; meanwhile the
// loop wakes once by 200 ms after the frame, and no more.
TEST(LayerWindow, ARedrawWaitsForTheFrameCallbackAndTheLoopDoesNotSpinMeanwhile) {
    Fixture f;
    ASSERT_TRUE(f.connection);
    auto window = f.open();
    ASSERT_TRUE(window.has_value()) << window.error().message();
    std::shared_ptr<Window> w = *window;
    auto handles = w->native_handles();
    ASSERT_TRUE(handles.has_value());

    int redraws = 0;
    int passes = 0;
    const auto start = Clock::now();
    Clock::time_point shown_at{};
    ASSERT_TRUE(f.loop->run([&](Event e) {
                          if (auto* we = std::get_if<WindowEvent>(&e); we && we->kind == WindowEvent::Kind::RedrawRequested) {
                              ++redraws;
                              // What the GPU surface does as it presents a frame.
                              handles->before_present();
                              if (redraws == 2) f.loop->exit();
                          }
                          if (!std::holds_alternative<AboutToWait>(e)) return;
                          ++passes;
                          w->request_redraw();
                          const auto now = Clock::now();
                          if (now - start >= 600ms && shown_at == Clock::time_point{}) {
                              shown_at = now;
                              f.compositor.show_frames();
                          }
                          // Without it the test would wait for the frames forever.
                          if (shown_at == Clock::time_point{}) f.loop->wait_until(start + 600ms);
                      }).has_value());
    EXPECT_EQ(redraws, 2);
    // The first pass, the wake 200 ms after the frame, the one at 600 ms and the frame's.
    EXPECT_LE(passes, 6);
    EXPECT_GE(Clock::now() - start, 600ms);
}

TEST(LayerWindow, TheCompositorClosingItIsTheWindowDestroyed) {
    Fixture f;
    ASSERT_TRUE(f.connection);
    auto window = f.open();
    ASSERT_TRUE(window.has_value()) << window.error().message();
    f.compositor.close_layers();
    std::vector<WindowEvent::Kind> seen;
    ASSERT_TRUE(f.loop->run([&](Event e) {
                          if (auto* w = std::get_if<WindowEvent>(&e)) {
                              seen.push_back(w->kind);
                              if (w->kind == WindowEvent::Kind::Destroyed) f.loop->exit();
                          }
                      }).has_value());
    EXPECT_EQ(seen, (std::vector<WindowEvent::Kind>{WindowEvent::Kind::Resized, WindowEvent::Kind::Destroyed}));
}

} // namespace
} // namespace lumo::window
