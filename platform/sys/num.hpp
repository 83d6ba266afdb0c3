#pragma once
// Number semantics shared by every package: float-to-integer casts saturate and NaN gives 0,
// and orderings that may meet NaN use the IEEE total order so that sorts never misbehave.

#include <bit>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string_view>

namespace lumo {

// Saturating float -> integer conversion (truncates toward zero; NaN -> 0).
template <std::integral I, std::floating_point F>
constexpr I saturating_cast(F value) {
    if (std::isnan(value)) return 0;
    if (value <= static_cast<F>(std::numeric_limits<I>::min())) return std::numeric_limits<I>::min();
    if (value >= static_cast<F>(std::numeric_limits<I>::max())) return std::numeric_limits<I>::max();
    return static_cast<I>(value);
}

// IEEE 754 totalOrder key: -NaN < -inf < ... < -0 < +0 < ... < +inf < +NaN.
constexpr std::int64_t total_order_key(double v) {
    auto bits = std::bit_cast<std::int64_t>(v);
    return bits ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(bits >> 63) >> 1);
}
constexpr std::int32_t total_order_key(float v) {
    auto bits = std::bit_cast<std::int32_t>(v);
    return bits ^ static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 31) >> 1);
}

template <std::floating_point F>
constexpr bool total_less(F a, F b) { return total_order_key(a) < total_order_key(b); }

// Rounds half to even, as scores are rounded.
inline double round_half_even(double v) { return std::nearbyint(v); }

// Rounds half away from zero.
inline double round_half_away(double v) { return std::round(v); }

// Index of the first element greater than `value` under the IEEE total order; `values` must be
// sorted under that order (NaN entries then sit at the ends and the search never misbehaves).
template <std::floating_point F>
constexpr std::size_t total_upper_bound(std::span<const F> values, F value) {
    std::size_t lo = 0;
    std::size_t hi = values.size();
    const auto key = total_order_key(value);
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (key < total_order_key(values[mid])) hi = mid;
        else lo = mid + 1;
    }
    return lo;
}

// Decimal floating-point text: an optional sign, then either the words "inf", "infinity" or
// "nan" (any letter case) or digits with an optional point and an optional exponent ("1", "1.",
// ".5", "2.5e-3"). No white space, no hexadecimal. The value is correctly rounded for the target
// type; magnitudes beyond its range give infinity, those below its smallest subnormal give zero.
std::optional<double> parse_f64(std::string_view text);
std::optional<float> parse_f32(std::string_view text);

} // namespace lumo
