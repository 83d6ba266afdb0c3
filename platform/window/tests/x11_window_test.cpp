// Windows of the layer on a private Xvfb, moved, closed and destroyed by a second X client the
// way a window manager or a restarting desktop would.

#include "platform/window/event_loop.hpp"
#include "tools/testing/xvfb.hpp"

#include <gtest/gtest.h>
// After gtest: Xlib defines None, Bool and friends as macros.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <atomic>
#include <functional>
#include <thread>

#if defined(LUMO_SANITIZED)
// SDL's video start opens D-Bus and Xlib state that those libraries keep for the process: not
// ours to free, so the leak checker is told about them by library.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus\nleak:libX11\n"; }
#endif

namespace lumo::window {
namespace {

using Kind = WindowEvent::Kind;

// A second client on the same display.
class OtherClient {
public:
    explicit OtherClient(const std::string& display) : display_(XOpenDisplay(display.c_str())) {}
    ~OtherClient() {
        if (display_ != nullptr) XCloseDisplay(display_);
    }
    bool ok() const { return display_ != nullptr; }
    void resize(unsigned long window, unsigned width, unsigned height) {
        XResizeWindow(display_, window, width, height);
        XSync(display_, False);
    }
    void ask_to_close(unsigned long window) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = window;
        e.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(display_, window, False, NoEventMask, &e);
        XSync(display_, False);
    }
    void destroy(unsigned long window) {
        XDestroyWindow(display_, window);
        XSync(display_, False);
    }

private:
    Display* display_;
};

struct Harness {
    std::unique_ptr<EventLoop<int>> loop;
    std::vector<WindowEvent> events;

    // Runs the loop, doing `step` on the loop's thread at the first pass, until an event of the
    // kind comes or 5 s pass (a posted timer ends the loop then).
    void run_until(Kind kind, const std::function<void()>& step) {
        std::jthread timeout([proxy = loop->proxy()](std::stop_token stop) {
            for (int i = 0; i < 500 && !stop.stop_requested(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            proxy.post(0);
        });
        bool stepped = false;
        ASSERT_TRUE(loop->run([&](EventLoop<int>::Event event) {
                            if (!stepped) {
                                stepped = true;
                                step();
                            }
                            if (auto* e = std::get_if<WindowEvent>(&event)) {
                                events.push_back(*e);
                                if (e->kind == kind) loop->exit();
                            } else if (std::holds_alternative<int>(event)) {
                                loop->exit();
                            }
                        }).has_value());
    }
    bool saw(Kind kind) const {
        return std::any_of(events.begin(), events.end(), [&](const WindowEvent& e) { return e.kind == kind; });
    }
};

TEST(X11Window, ReportsResizeCloseAndDestructionByAnotherClient) {
    LUMO_PRIVATE_XVFB(xvfb);
    xvfb.use_in_this_process();
    OtherClient other(xvfb.display());
    ASSERT_TRUE(other.ok());

    Harness h;
    auto made = EventLoop<int>::create();
    ASSERT_TRUE(made.has_value());
    h.loop = std::move(*made);
    auto window = h.loop->create_window({"lumo window test", 320, 180, true, true, true});
    ASSERT_TRUE(window.has_value()) << window.error().message();
    const auto handles = (*window)->native_handles();
    ASSERT_TRUE(handles.has_value());
    const unsigned long xid = handles->x11_window;

    h.run_until(Kind::Resized, [&] { other.resize(xid, 400, 300); });
    ASSERT_TRUE(h.saw(Kind::Resized));
    const auto resized = std::find_if(h.events.begin(), h.events.end(), [](auto& e) { return e.kind == Kind::Resized; });
    EXPECT_EQ(resized->window, (*window)->id());
    EXPECT_EQ(std::pair(resized->width, resized->height), std::pair(400u, 300u));

    h.events.clear();
    h.run_until(Kind::CloseRequested, [&] { other.ask_to_close(xid); });
    EXPECT_TRUE(h.saw(Kind::CloseRequested));
    EXPECT_FALSE(h.saw(Kind::Destroyed));

    h.events.clear();
    h.run_until(Kind::RedrawRequested, [&] { (*window)->request_redraw(); });
    EXPECT_TRUE(h.saw(Kind::RedrawRequested));

    h.events.clear();
    h.run_until(Kind::Destroyed, [&] { other.destroy(xid); });
    EXPECT_TRUE(h.saw(Kind::Destroyed));

    // SDL's requests on the dead window now fail with BadWindow: logged, and the process goes on.
    (*window)->set_visible(false);
    window->reset();
    h.events.clear();
    auto second = h.loop->create_window({"lumo window test 2", 64, 64, false, false, true});
    ASSERT_TRUE(second.has_value()) << second.error().message();
    h.run_until(Kind::RedrawRequested, [&] { (*second)->request_redraw(); });
    EXPECT_TRUE(h.saw(Kind::RedrawRequested));
    second->reset();
}

// The loss handler runs for a server that goes away, within a second, and not when the loop
// itself closes its connection at its end (which shuts the socket down as a lost server would).
TEST(X11Window, TheDisplayLostHandlerRunsForALostServerAndNotForTheLoopsOwnEnd) {
    LUMO_REQUIRE_PROGRAM("Xvfb");
    std::atomic<int> lost{0};
    const auto open_loop = [&](lumo::testing::Xvfb& server) {
        server.use_in_this_process();
        auto made = EventLoop<int>::create();
        EXPECT_TRUE(made.has_value());
        (*made)->on_display_lost([&lost](window::DisplayProtocol protocol) { lost += protocol == window::DisplayProtocol::X11; });
        auto window = (*made)->create_window({"lumo watch test", 64, 64, false, false, true});
        EXPECT_TRUE(window.has_value()) << window.error().message();
        return std::pair(std::move(*made), std::move(*window));
    };
    {
        lumo::testing::Xvfb server;
        ASSERT_TRUE(server.ok());
        for (int i = 0; i < 5; ++i) {
            auto [loop, window] = open_loop(server);
            window.reset();
            loop.reset();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(lost.load(), 0);
    }

    auto server = std::make_unique<lumo::testing::Xvfb>();
    ASSERT_TRUE(server->ok());
    auto [loop, window] = open_loop(*server);
    server.reset();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (lost.load() == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(lost.load(), 1);
    // Closing a display whose server is gone runs Xlib's I/O error handler, which ends the
    // process; the renderer ends it itself before then. The loop and its window are left as they are.
    (void)new std::shared_ptr<Window>(std::move(window));
    (void)loop.release();
}

} // namespace
} // namespace lumo::window
