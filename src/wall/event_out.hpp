#pragma once
// Where every event line of the renderer leaves the process. Any thread may write; each event
// goes out as one whole line with one write, so lines of different writers never mix.

#include "src/protocol/event.hpp"

#include <mutex>

namespace lumo::wall {

class EventOut {
public:
    // Writes to the descriptor (standard output in the renderer); the descriptor stays the caller's.
    explicit EventOut(int fd) : fd_(fd) {}

private:
    friend void write_event(EventOut& out, const Event& event);
    std::mutex mutex_;
    int fd_;
};

// Serialises, writes and flushes one event line under the lock. Write errors are ignored: the
// control process may have gone, and the renderer then ends through its closed input.
void write_event(EventOut& out, const Event& event);

} // namespace lumo::wall
