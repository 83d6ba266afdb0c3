#pragma once
// What a loop handler sees of the window layer: windows, their events, and the requests it may
// make of the loop (a window, a deadline for the next wait, the end).

#include "platform/gpu/native_window.hpp"
#include "platform/sys/error.hpp"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace lumo::window {

using Clock = std::chrono::steady_clock;
using WindowId = std::uint32_t;

struct WindowAttributes {
    std::string title;
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    bool resizable = false;
    bool decorated = true;
    bool visible = true;
    // Where the window goes on the screen; none: where the window manager puts it.
    std::optional<std::pair<std::int32_t, std::int32_t>> position{};
    // A desktop window (_NET_WM_WINDOW_TYPE_DESKTOP): the window manager keeps it below the others.
    bool desktop_type = false;
};

// A window of the loop. Dropping the last reference destroys it; only the loop's thread may.
class Window {
public:
    virtual ~Window() = default;
    virtual WindowId id() const = 0;
    // The handles as they are now: the window system may replace the native window behind the
    // same Window, so callers ask again instead of keeping them.
    virtual Result<gpu::NativeWindow> native_handles() const = 0;
    // A RedrawRequested for this window comes before the loop next waits.
    virtual void request_redraw() = 0;
    virtual void set_visible(bool visible) = 0;
};

struct WindowEvent {
    enum class Kind { Resized, CloseRequested, Destroyed, RedrawRequested };
    Kind kind = Kind::RedrawRequested;
    WindowId window = 0;
    std::uint32_t width = 0;  // Resized: the new inner size in pixels
    std::uint32_t height = 0;
    friend bool operator==(const WindowEvent&, const WindowEvent&) = default;
};

// Every pending event has been handled and the loop is about to wait.
struct AboutToWait {
    friend bool operator==(const AboutToWait&, const AboutToWait&) = default;
};

template <class UserEvent>
using LoopEvent = std::variant<WindowEvent, UserEvent, AboutToWait>;

// The requests a handler makes of the loop it runs in.
class LoopControl {
public:
    virtual ~LoopControl() = default;
    // The first window also starts the video system: a loop that never opens one needs no display.
    virtual Result<std::shared_ptr<Window>> create_window(const WindowAttributes& attributes) = 0;
    // The coming wait ends at the deadline at the latest. It holds for that one wait: a handler
    // that wants a deadline sets it again each time it is about to wait.
    virtual void wait_until(Clock::time_point deadline) = 0;
    // The loop ends once the current event has been handled.
    virtual void exit() = 0;
};

} // namespace lumo::window
