/*
 * Inverts the error function in two stages: a polynomial estimate in a logarithm of 1 - x², then
 * Newton refinement against `std::erf`.
 */
#include "quillon/pp/curves.hpp"

#include <limits>

namespace quillon::pp::curve {

double erf_inv(double x) {
    // NaN needs its own test because it fails both comparisons; the ends map to infinities and
    // anything beyond them to NaN.
    if (std::isnan(x) || x <= -1.0 || x >= 1.0) {
        if (x == 1.0) return std::numeric_limits<double>::infinity();
        if (x == -1.0) return -std::numeric_limits<double>::infinity();
        return std::numeric_limits<double>::quiet_NaN();
    }
    if (x == 0.0) return 0.0;
    // Giles' single-precision approximation as the starting point...
    double w = -std::log((1.0 - x) * (1.0 + x));
    double p;
    // Picks the centre or the tail polynomial: x = 0.5 gives w ≈ 0.29 (centre), x = 0.999 gives w
    // ≈ 6.2 (tail).
    if (w < 5.0) {
        w -= 2.5;
        p = 2.81022636e-08;
        p = 3.43273939e-07 + p * w;
        p = -3.5233877e-06 + p * w;
        p = -4.39150654e-06 + p * w;
        p = 0.00021858087 + p * w;
        p = -0.00125372503 + p * w;
        p = -0.00417768164 + p * w;
        p = 0.246640727 + p * w;
        p = 1.50140941 + p * w;
    } else {
        w = std::sqrt(w) - 3.0;
        p = -0.000200214257;
        p = 0.000100950558 + p * w;
        p = 0.00134934322 + p * w;
        p = -0.00367342844 + p * w;
        p = 0.00573950773 + p * w;
        p = -0.0076224613 + p * w;
        p = 0.00943887047 + p * w;
        p = 1.00167406 + p * w;
        p = 2.83297682 + p * w;
    }
    // `p` depends only on x², so this factor supplies the sign and keeps the result odd.
    double y = p * x;
    // ...then Newton steps on erf(y) - x, which converge in two or three.
    const double two_over_sqrt_pi = 2.0 / std::sqrt(M_PI);
    for (int i = 0; i < 4; ++i) {
        double err = std::erf(y) - x;
        double step = err / (two_over_sqrt_pi * std::exp(-y * y));
        // Keeps the last finite estimate instead of spoiling it.
        if (!std::isfinite(step)) break;
        y -= step;
        if (std::abs(step) <= 1e-17 * std::abs(y)) break;
    }
    return y;
}

} // namespace quillon::pp::curve
