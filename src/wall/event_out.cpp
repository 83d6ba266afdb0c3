#include "src/wall/event_out.hpp"

#include <unistd.h>

#include <cerrno>
#include <string>

namespace lumo::wall {

void write_event(EventOut& out, const Event& event) {
    std::string line;
    line.reserve(128);
    event.serialize(line);
    line += '\n';
    std::lock_guard lock(out.mutex_);
    std::size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = ::write(out.fd_, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

} // namespace lumo::wall
