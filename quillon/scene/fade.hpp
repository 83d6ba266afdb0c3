#pragma once
// The one progress helper of the scene: how far time t has come through [start, start + length],
// as 0..1. Every fade and grow of the frame goes through it, so no zero length ever divides.

#include <cmath>

namespace quillon::scene {

// clamp((t - start) / length, 0, 1). A length of zero or below steps from 0 to 1 at
// start + length; anything involving a NaN gives 0.
constexpr double fade_progress(double t, double start, double length) {
    if (std::isnan(t) || std::isnan(start) || std::isnan(length)) return 0.0;
    if (!(length > 0.0)) return t >= start + length ? 1.0 : 0.0;
    const double p = (t - start) / length;
    if (std::isnan(p)) return 0.0;  // infinite t against an infinite start
    return p < 0.0 ? 0.0 : (p > 1.0 ? 1.0 : p);
}

} // namespace quillon::scene
