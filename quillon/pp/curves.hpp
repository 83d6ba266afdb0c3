#pragma once
// The shaping functions the difficulty and performance formulas are written in.

#include <algorithm>
#include <cmath>

namespace quillon::pp::curve {

inline double reverse_lerp(double x, double start, double end) {
    return std::clamp((x - start) / (end - start), 0.0, 1.0);
}

inline double smoothstep(double x, double start, double end) {
    x = reverse_lerp(x, start, end);
    return x * x * (3.0 - 2.0 * x);
}

inline double smootherstep(double x, double start, double end) {
    x = reverse_lerp(x, start, end);
    return x * x * x * (x * (6.0 * x - 15.0) + 10.0);
}

// 1 at `mean`, falling smoothly to 0 at `mean` ± `width`.
inline double smoothstep_bell(double x, double mean = 0.5, double width = 0.5) {
    x -= mean;
    x = x > 0 ? width - x : width + x;
    return smoothstep(x, 0.0, width);
}

inline double logistic(double x, double midpoint, double multiplier, double max_value = 1.0) {
    return max_value / (1.0 + std::exp(multiplier * (midpoint - x)));
}

inline double lerp(double start, double end, double amount) { return start + (end - start) * amount; }

inline double ms_to_bpm(double ms, int delimiter = 4) { return 60000.0 / (ms * delimiter); }
inline double bpm_to_ms(double bpm, int delimiter = 4) { return 60000.0 / (bpm * delimiter); }

inline double degrees(double d) { return d * (M_PI / 180.0); }

// Inverse of the error function on (-1, 1), refined to full double precision.
double erf_inv(double x);

} // namespace quillon::pp::curve
