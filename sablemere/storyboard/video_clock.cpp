/*
 * Implements the clock with steady_clock and a real thread sleep, and shares one instance, built
 * on first use and alive until the program exits.
 */
#include "sablemere/storyboard/video_clock.hpp"

#include <thread>

namespace sablemere::storyboard {

namespace {

class SystemVideoClock final : public VideoClock {
public:
    Instant now() const override { return std::chrono::steady_clock::now(); }
    void sleep_for(std::chrono::milliseconds duration) override { std::this_thread::sleep_for(duration); }
};

} // namespace

VideoClock& system_video_clock() {
    static SystemVideoClock clock;
    return clock;
}

} // namespace sablemere::storyboard
