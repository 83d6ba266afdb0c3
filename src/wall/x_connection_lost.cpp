#include "src/wall/x_connection_lost.hpp"

#include "platform/sys/log.hpp"

#include <X11/Xlib.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

namespace lumo::wall {
namespace {

constexpr const char* lost_text = "X 显示连接已断开";

// Set once the process has said `exited`: closing its own displays then shuts their sockets down,
// which looks to a watcher like the server going.
std::atomic<bool> ending{false};

std::shared_ptr<EventOut>& lost_out() {
    static std::shared_ptr<EventOut> out;
    return out;
}

int on_connection_lost(Display*) {
    log::error("lumo::wall", "{}", lost_text);
    if (const auto& out = lost_out()) write_event(*out, Event::Error{lost_text});
    std::fflush(nullptr);
    ::_exit(1);
}

// Waits for the server's end of the connection to close; data coming in does not wake it.
void watch_for_hangup(int fd) {
    pollfd p{fd, POLLRDHUP, 0};
    for (;;) {
        p.revents = 0;
        const int n = ::poll(&p, 1, -1);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 || (p.revents & POLLNVAL) != 0) return;
        if ((p.revents & (POLLRDHUP | POLLHUP | POLLERR)) == 0) continue;
        if (ending.load()) return;
        on_connection_lost(nullptr);
    }
}

} // namespace

void watch_x_connection(void* display) {
    if (display == nullptr) return;
    const int fd = ConnectionNumber(static_cast<Display*>(display));
    static std::mutex mutex;
    static std::set<int> watched;
    const std::lock_guard lock(mutex);
    if (!watched.insert(fd).second) return;
    try {
        std::thread(watch_for_hangup, fd).detach();
    } catch (const std::system_error& e) {
        // Xlib's own handler still notices the loss at the next request outside the GPU layer.
        watched.erase(fd);
        log::warn("lumo::wall", "X 连接看守线程无法启动: {}", e.what());
    }
}

void x_connections_ending() { ending.store(true); }

void install_x_connection_lost_handler(std::shared_ptr<EventOut> out) {
    lost_out() = std::move(out);
    XSetIOErrorHandler(&on_connection_lost);
}

} // namespace lumo::wall
