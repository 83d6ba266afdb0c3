/*
 * Maps linear progress to eased progress, one formula for each easing number. apply_easing clamps
 * its input first, so every formula can rely on t in 0..1. The in-out curves run one formula on
 * each half of the range, scaled to meet at 0.5. Results may leave 0..1 on the elastic and back
 * curves.
 */
#include "tarnwick/storyboard/easing.hpp"

#include <algorithm>
#include <cmath>

namespace tarnwick::storyboard {
namespace {

constexpr float pi = 3.1415927f;
constexpr float elastic = 20.943951f; // 2π / 0.3

// Four parabolas of equal width factor, each shifted to its own low or high point. At u = 1 the
// last gives 7.5625 * 0.0454545² + 0.984375 = 1, so the curve ends exactly on target.
float bounce_out(float u) {
    if (u < 0.36363637f) return 7.5625f * u * u;
    if (u < 0.72727275f) {
        u -= 0.54545456f;
        return 7.5625f * u * u + 0.75f;
    }
    if (u < 0.90909094f) {
        u -= 0.8181819f;
        return 7.5625f * u * u + 0.9375f;
    }
    u -= 0.9545455f;
    return 7.5625f * u * u + 0.984375f;
}

// Plain multiplication keeps the sign of a negative base for odd n, which the curves built on t -
// 1 need.
float pow_n(float x, int n) {
    float r = 1;
    for (int i = 0; i < n; ++i) r *= x;
    return r;
}

} // namespace

float apply_easing(std::uint32_t e, float p) {
    // The argument order matters: with NaN, max returns its first argument, so p becomes 0. The
    // clamp also keeps the square roots below from going negative.
    const float t = std::min(1.0f, std::max(0.0f, p));
    switch (e) {
    case 1:
    case 4: return t * (2 - t);
    case 2:
    case 3: return t * t;
    case 5: return t < 0.5f ? 2 * t * t : 1 - 2 * (t - 1) * (t - 1);
    case 6: return pow_n(t, 3);
    case 7: return pow_n(t - 1, 3) + 1;
    case 8: return t < 0.5f ? 4 * pow_n(t, 3) : 4 * pow_n(t - 1, 3) + 1;
    case 9: return pow_n(t, 4);
    case 10: return 1 - pow_n(t - 1, 4);
    case 11: return t < 0.5f ? 8 * pow_n(t, 4) : 1 - 8 * pow_n(t - 1, 4);
    case 12: return pow_n(t, 5);
    case 13: return pow_n(t - 1, 5) + 1;
    case 14: return t < 0.5f ? 16 * pow_n(t, 5) : 16 * pow_n(t - 1, 5) + 1;
    case 15: return 1 - std::cos(t * pi * 0.5f);
    case 16: return std::sin(t * pi * 0.5f);
    case 17: return 0.5f - 0.5f * std::cos(t * pi);
    // The small linear term cancels what the exponential leaves at its far end: at t = 0, 2^-10 -
    // 0.0009765625 is 0. The elastic curves carry such terms for the same reason.
    case 18: return std::exp2(10 * (t - 1)) + (t - 1) * 0.0009765625f;
    case 19: return 1 - std::exp2(-10 * t) + t * 0.0009765625f;
    case 20:
        return t < 0.5f ? 0.5f * (std::exp2(20 * t - 10) + (2 * t - 1) * 0.0009765625f)
                        : 1 - 0.5f * (std::exp2(10 - 20 * t) + (1 - 2 * t) * 0.0009765625f);
    case 21: return 1 - std::sqrt(1 - t * t);
    case 22: return std::sqrt(1 - (t - 1) * (t - 1));
    case 23: {
        const float d = 2 * t;
        return d < 1 ? 0.5f - 0.5f * std::sqrt(1 - d * d) : 0.5f * std::sqrt(1 - (d - 2) * (d - 2)) + 0.5f;
    }
    case 24: return std::exp2(10 * t - 10) * std::sin(-elastic * (0.925f - t)) + (1 - t) * 0.00048828125f;
    case 25: return std::exp2(-10 * t) * std::sin((t - 0.075f) * elastic) + 1 - t * 0.00048828125f;
    case 26: return std::exp2(-10 * t) * std::sin((0.5f * t - 0.075f) * elastic) + 1 - t * 0.00048828113f;
    case 27: return std::exp2(-10 * t) * std::sin((0.25f * t - 0.075f) * elastic) + 1 + t * 0.00048828122f;
    case 28: {
        const float d = 2 * t;
        if (d < 1) {
            return -0.5f * (std::exp2(10 * d - 10) * std::sin((0.8875f - d) * elastic / 1.5f) +
                            (1 - d) * 0.00016957885f);
        }
        const float h = d - 1;
        return 0.5f * (std::exp2(-10 * h) * std::sin((h - 0.1125f) * elastic / 1.5f) + h * 0.00016957885f) + 1;
    }
    // At t = 1 the factor is 2.70158 - 1.70158 = 1. Below t of about 0.63 it is negative, which
    // makes the curve dip under 0 first.
    case 29: return (2.70158f * t - 1.70158f) * t * t;
    case 30: {
        const float x = t - 1;
        return (2.70158f * x + 1.70158f) * x * x + 1;
    }
    case 31: {
        const float d = 2 * t;
        if (d < 1) return (3.5949094f * d - 2.5949094f) * 0.5f * d * d;
        const float g = d - 2;
        return 0.5f * ((3.5949094f * g + 2.5949094f) * g * g + 2);
    }
    case 32: return 1 - bounce_out(1 - t);
    case 33: return bounce_out(t);
    // Each half is a bounce at double speed: t = 0.75 gives 0.5 * bounce_out(0.5) + 0.5 =
    // 0.8828125.
    case 34: return t < 0.5f ? 0.5f - 0.5f * bounce_out(1 - 2 * t) : 0.5f * bounce_out(2 * t - 1) + 0.5f;
    case 35: return pow_n(t - 1, 11) + 1;
    default: return t;
    }
}

} // namespace tarnwick::storyboard
