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
constexpr const char* wayland_lost_text = "Wayland 显示连接已断开";

// Set once the process has said `exited`: closing its own displays then shuts their sockets down,
// which looks to a watcher like the server going.
std::atomic<bool> ending{false};

std::shared_ptr<EventOut>& lost_out() {
    static std::shared_ptr<EventOut> out;
    return out;
}

[[noreturn]] void connection_lost(const char* text) {
    log::error("lumo::wall", "{}", text);
    if (const auto& out = lost_out()) write_event(*out, Event::Error{text});
    std::fflush(nullptr);
    ::_exit(1);
}

int on_connection_lost(Display*) { connection_lost(lost_text); }

// Waits for the server's end of the connection to close; data coming in does not wake it.
void watch_for_hangup(int fd, const char* text) {
    pollfd p{fd, POLLRDHUP, 0};
    for (;;) {
        p.revents = 0;
        const int n = ::poll(&p, 1, -1);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 || (p.revents & POLLNVAL) != 0) return;
        if ((p.revents & (POLLRDHUP | POLLHUP | POLLERR)) == 0) continue;
        if (ending.load()) return;
        connection_lost(text);
    }
}

// One watching thread per connection.
void watch_connection(int fd, const char* text) {
    static std::mutex mutex;
    static std::set<int> watched;
    const std::lock_guard lock(mutex);
    if (!watched.insert(fd).second) return;
    try {
        std::thread(watch_for_hangup, fd, text).detach();
    } catch (const std::system_error& e) {
        // Xlib's own handler still notices the loss at the next request outside the GPU layer;
        // on Wayland the loop stops waiting on a connection that failed.
        watched.erase(fd);
        log::warn("lumo::wall", "{} 连接看守线程无法启动: {}", text == lost_text ? "X" : "Wayland", e.what());
    }
}

} // namespace

void watch_x_connection(void* display) {
    if (display == nullptr) return;
    watch_connection(ConnectionNumber(static_cast<Display*>(display)), lost_text);
}

void watch_wayland_connection(int fd) {
    if (fd >= 0) watch_connection(fd, wayland_lost_text);
}

void x_connections_ending() { ending.store(true); }

void install_x_connection_lost_handler(std::shared_ptr<EventOut> out) {
    lost_out() = std::move(out);
    XSetIOErrorHandler(&on_connection_lost);
}

} // namespace lumo::wall
