#pragma once
// Easing curves, tweens and linear-light colour blending for animated drawing.

#include "quillon/lib/colour.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

namespace quillon {

enum class Easing : std::uint8_t {
    Linear = 0,
    EaseIn = 1,
    EaseOut = 2,
    QuadIn = 3,
    QuadOut = 4,
    CubicIn = 5,
    CubicOut = 6,
    QuartIn = 7,
    QuartOut = 8,
    QuintIn = 9,
    QuintOut = 10,
    SineIn = 11,
    SineOut = 12,
    ExpoIn = 13,
    ExpoOut = 14,
    ElasticHalfOut = 15,
    ElasticQuarterOut = 16,
    BackOut = 17,
    Pow10Out = 18,
};

// The curve's value at progress x, clamped to [0, 1] first.
double ease(Easing easing, double x);

// y0 .. y1 over t0 .. t1 through the curve; an empty or reversed interval steps at t1.
double tween(double t, double t0, double t1, double y0, double y1, Easing easing);

// Blends RGB in linear light (sRGB decoded, mixed, encoded again) and alpha as is; f is not clamped.
Colour lerp_colour_linear(Colour a, Colour b, float f);

// The byte range of the next `c` at or after `pos`, moving `pos` past it (or to the end when
// there is none): the step behind splitting a text on one character.
std::optional<std::pair<std::size_t, std::size_t>> collect_split(std::string_view text, std::size_t& pos,
                                                                  char c);

} // namespace quillon
