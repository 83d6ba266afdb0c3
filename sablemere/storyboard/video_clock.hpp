#pragma once
// The monotonic clock the video's timing rules read (the 30 s stall, the 5 s of frames before
// lateness counts, the prewarm deadline). The layer is given one, so tests can step time
// instead of waiting for it.

#include <chrono>

namespace sablemere::storyboard {

class VideoClock {
public:
    using Instant = std::chrono::steady_clock::time_point;
    virtual ~VideoClock() = default;
    virtual Instant now() const = 0;
    virtual void sleep_for(std::chrono::milliseconds duration) = 0;
};

// steady_clock and a real sleep.
VideoClock& system_video_clock();

} // namespace sablemere::storyboard
