#pragma once
// The renderer's monotonic time, behind a seam so tests can set it.

#include "platform/window/window.hpp"

namespace lumo::wall {

using Instant = window::Clock::time_point;

class MonotonicClock {
public:
    virtual ~MonotonicClock() = default;
    virtual Instant now() const = 0;
};

class SteadyClock final : public MonotonicClock {
public:
    Instant now() const override { return window::Clock::now(); }
};

} // namespace lumo::wall
