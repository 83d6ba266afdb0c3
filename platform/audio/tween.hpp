/*
 * Moves a value to its target in equal steps, one for each advance(): set() turns the duration
 * into a frame count and a step, and advance() counts the frames down.
 */
#pragma once
// A parameter that moves linearly to a target over a number of frames.

#include <cmath>
#include <cstdint>

namespace lumo::audio {

class Tween {
public:
    explicit Tween(double value = 0) : value_(value), target_(value) {}

    void set(double target, double seconds, int rate) {
        target_ = target;
        // Zero, negative, NaN or infinite durations, and those that round to no frame, jump
        // straight to the target.
        const auto frames = std::isfinite(seconds) && seconds > 0 ? static_cast<std::int64_t>(std::llround(seconds * rate)) : 0;
        if (frames <= 0) {
            value_ = target;
            left_ = 0;
            return;
        }
        // Measured from the current value, so a new target in mid-move causes no jump: 1 to 0 over
        // 4 frames steps by -0.25.
        step_ = (target - value_) / static_cast<double>(frames);
        left_ = frames;
    }

    double value() const { return value_; }
    double target() const { return target_; }
    bool moving() const { return left_ > 0; }

    // One frame on.
    void advance() {
        if (left_ == 0) return;
        if (--left_ == 0) {
            // Landing on the target itself drops the rounding error of the added steps.
            value_ = target_;
        } else {
            value_ += step_;
        }
    }

private:
    double value_;
    double target_;
    double step_ = 0;
    std::int64_t left_ = 0;
};

} // namespace lumo::audio
