#pragma once
// The renderer's ends by themselves within the last minute: a renderer that keeps ending is not
// started again and again.

#include <chrono>
#include <cstddef>
#include <deque>

namespace lumo::ctl {

inline constexpr std::chrono::seconds self_end_window{60};
inline constexpr std::size_t self_end_limit = 3;

class SelfEnds {
public:
    // Counts an end at `now`; true while fewer than `self_end_limit` fell within the window.
    bool count_and_allow(std::chrono::steady_clock::time_point now);
    std::size_t recent() const { return ends_.size(); }

private:
    std::deque<std::chrono::steady_clock::time_point> ends_;
};

} // namespace lumo::ctl
