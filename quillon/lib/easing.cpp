/*
 * Turns progress into eased values, tweens numbers with them, blends colours in linear light and
 * finds separators in text. tween converts a time into progress and passes it through ease, while
 * the colour blend uses the caller's fraction directly. Nothing is kept between calls except the
 * position that collect_split moves for its caller.
 */
#include "quillon/lib/easing.hpp"

#include <algorithm>
#include <cmath>

namespace quillon {

namespace {

constexpr double pi = 3.141592653589793;
constexpr double elastic_period = 20.943951023931955; // 2π / 0.3

float srgb_to_linear(float c) {
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

float linear_to_srgb(float l) {
    return l <= 0.0031308f ? 12.92f * l : 1.055f * std::pow(l, 0.41666666f) - 0.055f;
}

} // namespace

double ease(Easing easing, double x) {
    // std::clamp keeps NaN; treat it as the start of the curve.
    const double p = std::isnan(x) ? 0.0 : std::clamp(x, 0.0, 1.0);
    // b runs from -1 to 0, so the Out curves are powers of the distance left to the end.
    const double b = p - 1.0;
    switch (easing) {
    case Easing::Linear: return p;
    case Easing::EaseIn:
    case Easing::QuadIn: return p * p;
    case Easing::EaseOut:
    case Easing::QuadOut: return p * (2.0 - p);
    case Easing::CubicIn: return p * p * p;
    case Easing::CubicOut: return b * b * b + 1.0;
    case Easing::QuartIn: return p * p * p * p;
    case Easing::QuartOut: return 1.0 - b * b * b * b;
    case Easing::QuintIn: return p * p * p * p * p;
    case Easing::QuintOut: return b * b * b * b * b + 1.0;
    case Easing::SineIn: return 1.0 - std::cos(p * pi / 2.0);
    case Easing::SineOut: return std::sin(p * pi / 2.0);
    case Easing::ExpoIn: return std::pow(2.0, 10.0 * b);
    case Easing::ExpoOut: return 1.0 - std::pow(2.0, -10.0 * p);
    // The last term makes the curve land on 1. At p = 1 the sine is 0.5 here and -0.5 in the
    // quarter variant, leaving 0.5 * 2^-10 to subtract or add.
    case Easing::ElasticHalfOut:
        return std::pow(2.0, -10.0 * p) * std::sin((0.5 * p - 0.075) * elastic_period) + 1.0 -
               0.0004882812499999998 * p;
    case Easing::ElasticQuarterOut:
        return std::pow(2.0, -10.0 * p) * std::sin((0.25 * p - 0.075) * elastic_period) + 1.0 +
               0.00048828124999999973 * p;
    case Easing::BackOut: return b * b * (b * 2.70158 + 1.70158) + 1.0;
    case Easing::Pow10Out: return std::pow(b, 10) * b + 1.0;
    }
    return p;
}

double tween(double t, double t0, double t1, double y0, double y1, Easing easing) {
    // Returning here also keeps the division below away from a zero-length interval.
    if (t0 >= t1) return t >= t1 ? y1 : y0;
    const double p = std::clamp((t - t0) / (t1 - t0), 0.0, 1.0);
    return y0 + ease(easing, p) * (y1 - y0);
}

// Halfway between black and white gives about 0.735 per channel, not 0.5, because the mean is
// taken on decoded values.
Colour lerp_colour_linear(Colour a, Colour b, float f) {
    auto mix = [f](float ca, float cb) {
        const float la = srgb_to_linear(ca);
        const float lb = srgb_to_linear(cb);
        return linear_to_srgb(la + (lb - la) * f);
    };
    return {mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b), a.a + (b.a - a.a) * f};
}

std::optional<std::pair<std::size_t, std::size_t>> collect_split(std::string_view text, std::size_t& pos,
                                                                  char c) {
    const std::size_t at = pos < text.size() ? text.find(c, pos) : std::string_view::npos;
    if (at == std::string_view::npos) {
        pos = text.size();
        return std::nullopt;
    }
    // On "a,b" the first call returns 1 and 2 and leaves pos at 2; the next returns none, so the
    // caller takes the tail itself.
    pos = at + 1;
    return std::pair{at, at + 1};
}

} // namespace quillon
