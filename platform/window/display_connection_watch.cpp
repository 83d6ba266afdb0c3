/*
 * Runs a thread that sleeps in poll() on two descriptors, the connection's socket and an eventfd
 * used for stopping. A hang-up on the first calls `lost` once and ends the thread; the destructor
 * writes to the second, then joins.
 */
#include "platform/window/display_connection_watch.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <system_error>

namespace lumo::window {
namespace {

void watch(int fd, int stop_fd, const std::function<void()>& lost) {
    // POLLIN is not requested for the socket, so incoming data is left to its reader. POLLHUP,
    // POLLERR and POLLNVAL are reported without being asked for.
    std::array<pollfd, 2> fds{pollfd{fd, POLLRDHUP, 0}, pollfd{stop_fd, POLLIN, 0}};
    for (;;) {
        for (pollfd& p : fds) p.revents = 0;
        const int n = ::poll(fds.data(), fds.size(), -1);
        if (n < 0 && errno == EINTR) continue;
        // A stop comes before whatever the connection shows: the owner is about to close it.
        if (n < 0 || fds[1].revents != 0 || (fds[0].revents & POLLNVAL) != 0) return;
        if ((fds[0].revents & (POLLRDHUP | POLLHUP | POLLERR)) == 0) continue;
        // The callback must not destroy the watch, whose destructor would join the very thread it
        // runs on.
        lost();
        return;
    }
}

} // namespace

Result<std::unique_ptr<DisplayConnectionWatch>> DisplayConnectionWatch::start(int fd, std::function<void()> lost) {
    const int stop_fd = ::eventfd(0, EFD_CLOEXEC);
    if (stop_fd < 0) return fail(std::string("eventfd: ") + std::strerror(errno));
    std::unique_ptr<DisplayConnectionWatch> w(new DisplayConnectionWatch(stop_fd));
    try {
        w->thread_ = std::thread(watch, fd, stop_fd, std::move(lost));
    } catch (const std::system_error& e) {
        return fail(std::string("thread: ") + e.what());
    }
    return w;
}

DisplayConnectionWatch::~DisplayConnectionWatch() {
    if (thread_.joinable()) {
        const std::uint64_t one = 1;
        (void)!::write(stop_fd_, &one, sizeof one);
        thread_.join();
    }
    ::close(stop_fd_);
}

} // namespace lumo::window
