#pragma once
// The event loop without its user-event type: SDL's window events, the redraw requests, the
// about-to-wait signal and the wait itself. SDL's own timed wait polls every millisecond when
// no window exists, and the renderer often runs without one, so the wait is ours: poll on the X
// connection and the wake-up eventfd, with the handler's deadline as the time-out.

#include "platform/window/wakeup.hpp"
#include "platform/window/window.hpp"
#include "platform/window/x_connection_watch.hpp"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace lumo::window {

class SdlWindow;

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

    Result<std::shared_ptr<Window>> create_window(const WindowAttributes& attributes) override;
    void wait_until(Clock::time_point deadline) override { deadline_ = deadline; }
    void exit() override { exit_ = true; }
    bool exiting() const { return exit_; }
    // Runs `lost` on a thread of its own when the X server closes the loop's connection, from
    // the first window on; the loop's own closing of it at its end is no loss. Before the first
    // window.
    void on_display_lost(std::function<void()> lost) { display_lost_ = std::move(lost); }

private:
    friend class SdlWindow;
    void request_redraw(WindowId id);
    void forget(WindowId id);
    Result<void> start_video();
    void dispatch_sdl(LoopSink& sink);
    void wait();

    std::shared_ptr<Wakeup> wakeup_;
    bool video_ = false;
    void* display_ = nullptr;  // SDL's Display*, once a window exists
    std::function<void()> display_lost_;
    std::unique_ptr<XConnectionWatch> watch_;
    std::map<WindowId, SdlWindow*> windows_;
    std::vector<WindowId> redraws_;
    std::optional<Clock::time_point> deadline_;
    bool exit_ = false;
};

} // namespace lumo::window
