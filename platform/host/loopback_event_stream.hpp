#pragma once
// One page's stream of host events over Server-Sent Events: the frame each event becomes, and
// the count of bytes queued for a reader that has not taken them yet. A reader that stops
// reading is cut once that count passes the bound, so the host's memory does not grow with it.

#include <cstddef>
#include <string>
#include <string_view>

namespace lumo::host {

inline constexpr std::size_t loopback_event_backlog = 4u << 20;

// `event: host` with one `data:` line {"name": …, "payload": …}. The payload is JSON text from
// the host; line breaks, which JSON only allows as white space, become spaces so that the frame
// stays one event.
std::string sse_frame(std::string_view name, std::string_view payload_json);

class EventBacklog {
public:
    explicit EventBacklog(std::size_t limit = loopback_event_backlog) : limit_(limit) {}

    // Counts a frame as queued; false when the reader is that far behind and must be cut (the
    // frame is then not counted, nor to be queued).
    bool queue(std::size_t bytes) {
        if (cut_ || pending_ + bytes > limit_) {
            cut_ = true;
            return false;
        }
        pending_ += bytes;
        return true;
    }
    void written(std::size_t bytes) { pending_ = bytes > pending_ ? 0 : pending_ - bytes; }
    std::size_t pending() const { return pending_; }
    bool cut() const { return cut_; }

private:
    std::size_t limit_;
    std::size_t pending_ = 0;
    bool cut_ = false;
};

} // namespace lumo::host
