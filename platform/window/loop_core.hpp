#pragma once
// The event loop without its user-event type: SDL's window events, the redraw requests, the
// about-to-wait signal and the wait itself. SDL's own timed wait polls every millisecond when
// no window exists, and the renderer often runs without one, so the wait is ours: poll on the X
// connection, the Wayland connection when one is in use, and the wake-up eventfd, with the
// handler's deadline as the time-out.

#include "platform/window/wakeup.hpp"
#include "platform/window/window.hpp"
#include "platform/window/display_connection_watch.hpp"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace lumo::wayland {
class Connection;
}

namespace lumo::window {

class SdlWindow;
class LayerWindow;

// Where the loop hands what it has.
class LoopSink {
public:
    virtual ~LoopSink() = default;
    virtual void window_event(const WindowEvent& event) = 0;
    // Takes every queued user event and hands each to the handler, in order.
    virtual void user_events() = 0;
    virtual void about_to_wait() = 0;
};

class LoopCore final : public LoopControl {
public:
    explicit LoopCore(std::shared_ptr<Wakeup> wakeup);
    ~LoopCore() override;
    LoopCore(const LoopCore&) = delete;
    LoopCore& operator=(const LoopCore&) = delete;

    // Until a handler asks to exit. Each pass: window events, user events, redraws, about to
    // wait, then the wait unless a redraw is pending.
    Result<void> run(LoopSink& sink);

    // A desktop-type window is a layer surface on the Wayland connection when one is in use and
    // offers the layer shell; every other window is SDL's, on X11.
    Result<std::shared_ptr<Window>> create_window(const WindowAttributes& attributes) override;
    // From now on the loop also waits on, and dispatches, this connection.
    void use_wayland(std::shared_ptr<wayland::Connection> connection);
    void wait_until(Clock::time_point deadline) override { deadline_ = deadline; }
    void exit() override { exit_ = true; }
    bool exiting() const { return exit_; }
    // Runs `lost` on a thread of its own when the X server closes the loop's connection (from
    // the first window on) or the compositor closes the Wayland connection in use; the loop's own
    // closing of either at its end is no loss. Before the first window.
    void on_display_lost(std::function<void(DisplayProtocol)> lost);

private:
    friend class SdlWindow;
    friend class LayerWindow;
    void request_redraw(WindowId id);
    void forget(WindowId id);
    // The coming wait ends by then at the latest, whatever the handler asks: a window whose
    // redraw waits for the compositor keeps the loop from sleeping through the wait unheard.
    void wake_by(Clock::time_point at) {
        if (!wake_by_ || at < *wake_by_) wake_by_ = at;
    }
    // An event a Wayland listener saw, handed to the sink after the dispatch.
    void post_window_event(const WindowEvent& event) { posted_.push_back(event); }
    Result<void> start_video();
    void dispatch_sdl(LoopSink& sink);
    void dispatch_wayland(LoopSink& sink);
    // A watch over `fd` that runs the display-lost handler for `protocol`; none when it cannot
    // start (logged).
    std::unique_ptr<DisplayConnectionWatch> watch_connection(int fd, DisplayProtocol protocol);
    void watch_wayland();
    // The Wayland connection while it works; null without one or once it failed.
    wayland::Connection* live_wayland() const;
    void wait();

    std::shared_ptr<Wakeup> wakeup_;
    bool video_ = false;
    void* display_ = nullptr;  // SDL's Display*, once a window exists
    std::function<void(DisplayProtocol)> display_lost_;
    std::unique_ptr<DisplayConnectionWatch> x_watch_;
    std::unique_ptr<DisplayConnectionWatch> wayland_watch_;
    std::map<WindowId, Window*> windows_;
    std::vector<WindowId> redraws_;
    std::shared_ptr<wayland::Connection> wayland_;
    std::vector<WindowEvent> posted_;
    // Layer windows are numbered apart from SDL's, which count up from 1.
    WindowId next_layer_id_ = 0x40000000u;
    std::optional<Clock::time_point> deadline_;
    std::optional<Clock::time_point> wake_by_;
    bool exit_ = false;
};

} // namespace lumo::window
