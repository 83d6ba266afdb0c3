#pragma once
// The display server (the X server or the Wayland compositor) closing a connection, killed or at
// the session's end, noticed by a thread of its own: a process blocked in a GPU present on a dead
// connection never reaches the call whose failure would tell it. The watch ends before its owner
// closes the connection itself, so that closing a display of our own is never taken for a lost
// server.

#include "platform/sys/error.hpp"

#include <functional>
#include <memory>
#include <thread>

namespace lumo::window {

enum class DisplayProtocol { X11, Wayland };

class DisplayConnectionWatch {
public:
    // Watches the connection's socket `fd`; `lost` runs on the watch's thread when the server's
    // end closes. Data coming in does not wake it.
    static Result<std::unique_ptr<DisplayConnectionWatch>> start(int fd, std::function<void()> lost);
    // Stops the thread and waits for it; a loss noticed before is not undone.
    ~DisplayConnectionWatch();
    DisplayConnectionWatch(const DisplayConnectionWatch&) = delete;
    DisplayConnectionWatch& operator=(const DisplayConnectionWatch&) = delete;

private:
    explicit DisplayConnectionWatch(int stop_fd) : stop_fd_(stop_fd) {}
    int stop_fd_;
    std::thread thread_;
};

} // namespace lumo::window
