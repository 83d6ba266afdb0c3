/*
 * Compares the easing curves, the tween built on them, colour mixing and a separator search with
 * values worked out by hand. The emphasis is on the edges: progress outside 0 to 1, empty or
 * reversed intervals, and a search that runs out of text.
 */
#include "quillon/lib/easing.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace quillon {
namespace {

struct CurveCase {
    Easing easing;
    // The ends are not fixed at 0 and 1: ExpoIn starts at 1/1024 and ExpoOut stops 1/1024 short.
    // Midway values may exceed 1, as with BackOut.
    double at0, at_half, at1;
};

TEST(Ease, EveryCurveAtStartMiddleAndEnd) {
    const double s = std::sqrt(0.5);
    const CurveCase cases[] = {
        {Easing::Linear, 0, 0.5, 1},
        {Easing::EaseIn, 0, 0.25, 1},
        {Easing::EaseOut, 0, 0.75, 1},
        {Easing::QuadIn, 0, 0.25, 1},
        {Easing::QuadOut, 0, 0.75, 1},
        {Easing::CubicIn, 0, 0.125, 1},
        {Easing::CubicOut, 0, 0.875, 1},
        {Easing::QuartIn, 0, 0.0625, 1},
        {Easing::QuartOut, 0, 0.9375, 1},
        {Easing::QuintIn, 0, 0.03125, 1},
        {Easing::QuintOut, 0, 0.96875, 1},
        {Easing::SineIn, 0, 1 - s, 1},
        {Easing::SineOut, 0, s, 1},
        {Easing::ExpoIn, 1.0 / 1024, 1.0 / 32, 1},
        {Easing::ExpoOut, 0, 1 - 1.0 / 32, 1 - 1.0 / 1024},
        {Easing::ElasticHalfOut, 0, 1 + std::sin((0.25 - 0.075) * 20.943951023931955) / 32 - 0.000244140625, 1},
        {Easing::ElasticQuarterOut, 0, 1 + std::sin((0.125 - 0.075) * 20.943951023931955) / 32 + 0.000244140625, 1},
        {Easing::BackOut, 0, 1.0876975, 1},
        {Easing::Pow10Out, 0, 1 - std::pow(0.5, 11), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.easing));
        EXPECT_NEAR(ease(c.easing, 0), c.at0, 1e-12);
        EXPECT_NEAR(ease(c.easing, 0.5), c.at_half, 1e-7);
        EXPECT_NEAR(ease(c.easing, 1), c.at1, 1e-12);
    }
}

// Unclamped, QuadOut at 7 would give 1 - (1 - 7)^2 = -35. NaN counts as 0.
TEST(Ease, ProgressIsClamped) {
    EXPECT_EQ(ease(Easing::Linear, -0.5), 0);
    EXPECT_EQ(ease(Easing::Linear, 2), 1);
    EXPECT_EQ(ease(Easing::QuadOut, 7), 1);
    EXPECT_EQ(ease(Easing::Linear, std::nan("")), 0);
}

// An empty interval is a step: the start value before t0, the end value from t0 on. A reversed one
// also steps, so 15 in 20 to 10 gives 100 and not the halfway 50.
TEST(Tween, StepsOnEmptyIntervalsAndInterpolatesOtherwise) {
    struct Case {
        double t, t0, t1, expected;
        Easing easing;
    } cases[] = {
        {5, 10, 10, 0, Easing::QuadOut},  {10, 10, 10, 100, Easing::QuadOut}, {15, 10, 20, 50, Easing::Linear},
        {25, 10, 20, 100, Easing::Linear}, {0, 10, 20, 0, Easing::Linear},     {15, 20, 10, 100, Easing::Linear}, {5, 20, 10, 0, Easing::Linear},
        {15, 10, 20, 75, Easing::QuadOut},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(tween(c.t, c.t0, c.t1, 0, 100, c.easing), c.expected) << c.t;
    // Before the start ExpoIn is already 2^-10 of the way.
    EXPECT_NEAR(tween(0, 10, 20, 0, 1024, Easing::ExpoIn), 1, 1e-9);
}

TEST(LerpColourLinear, MixesInLinearLight) {
    const Colour black{0, 0, 0, 0}, white{1, 1, 1, 1};
    // Linear light 0.5 encodes to about 0.7354 on the sRGB curve, while alpha is mixed directly
    // and stays 0.5.
    const Colour mid = lerp_colour_linear(black, white, 0.5f);
    EXPECT_NEAR(mid.r, 0.7354f, 1e-4);
    EXPECT_NEAR(mid.g, 0.7354f, 1e-4);
    EXPECT_NEAR(mid.b, 0.7354f, 1e-4);
    EXPECT_FLOAT_EQ(mid.a, 0.5f);

    const Colour a{0.2f, 0.4f, 0.6f, 0.1f}, b{0.9f, 0.03f, 0.5f, 0.8f};
    // The endpoints must survive decoding and encoding; 0.03 lies on the straight part of the sRGB
    // curve, the other colour channels on the power part.
    const Colour at0 = lerp_colour_linear(a, b, 0), at1 = lerp_colour_linear(a, b, 1);
    for (auto [got, want] : {std::pair{at0.r, a.r}, {at0.g, a.g}, {at0.b, a.b}, {at0.a, a.a}, {at1.r, b.r},
                             {at1.g, b.g}, {at1.b, b.b}, {at1.a, b.a}})
        EXPECT_NEAR(got, want, 1e-5);
}

// The pair is the separator's index and the index after it. Without a match pos moves to the end,
// so a caller wanting the tail "1001" must remember the earlier pos.
TEST(CollectSplit, FindsTheNextSeparator) {
    std::size_t pos = 0;
    EXPECT_EQ(collect_split("30000/1001", pos, '/'), (std::pair<std::size_t, std::size_t>{5, 6}));
    EXPECT_EQ(pos, 6u);
    EXPECT_EQ(collect_split("30000/1001", pos, '/'), std::nullopt);
    EXPECT_EQ(pos, 10u);
    EXPECT_EQ(collect_split("30000/1001", pos, '/'), std::nullopt);
}

} // namespace
} // namespace quillon
