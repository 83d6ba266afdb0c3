#pragma once
// The texts the HUD's counters show: whole numbers, zero padding that never cuts, and accuracy
// floored to hundredths of a percent. The results panel writes its accuracy with the same helper
// so that both read alike.

#include <cstdint>
#include <string>

namespace quillon::hud {

// round(v) as an integer: NaN gives 0 and values past the range saturate, so a counter fed a
// broken value shows 0 or its limit, never an undefined conversion.
std::int64_t displayed_integer(double v);

// v in decimal, with leading zeros up to `digits`; a longer number is written in full.
std::string zero_padded(std::int64_t v, int digits);

// The accuracy fraction in hundredths of a percent, floored: 0.987659 gives 9876. The product is
// floored with a tolerance of 1e-9, because in binary floating point 0.57 × 10000 is
// 5699.999… and an accuracy of exactly 57 % must not read 56.99 %. NaN gives 0.
std::int64_t floored_accuracy_hundredths(double fraction);

// "98.76": the floored accuracy as a percentage with two decimals, no sign.
std::string floored_accuracy_text(double fraction);

// The built-in accuracy counter's two texts for a percentage: rounded to hundredths first, then
// split into the whole part and "." with two digits (98.99666 gives "99" and ".00").
struct AccuracyParts {
    std::string whole;
    std::string decimals;
};
AccuracyParts accuracy_parts(double percent);

} // namespace quillon::hud
