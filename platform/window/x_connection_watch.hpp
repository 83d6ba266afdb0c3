#pragma once
// The X server closing a connection (killed, or the session ended), noticed by a thread of its
// own: a process blocked in a GPU present on a dead connection never reaches the Xlib call whose
// failure would tell it. The watch ends before its owner closes the connection itself, so that
// closing a display of our own is never taken for a lost server.

#include "platform/sys/error.hpp"

#include <functional>
#include <memory>
#include <thread>

namespace lumo::window {

class XConnectionWatch {
public:
    // Watches the connection's socket `fd`; `lost` runs on the watch's thread when the server's
    // end closes. Data coming in does not wake it.
    static Result<std::unique_ptr<XConnectionWatch>> start(int fd, std::function<void()> lost);
    // Stops the thread and waits for it; a loss noticed before is not undone.
    ~XConnectionWatch();
    XConnectionWatch(const XConnectionWatch&) = delete;
    XConnectionWatch& operator=(const XConnectionWatch&) = delete;

private:
    explicit XConnectionWatch(int stop_fd) : stop_fd_(stop_fd) {}
    int stop_fd_;
    std::thread thread_;
};

} // namespace lumo::window
