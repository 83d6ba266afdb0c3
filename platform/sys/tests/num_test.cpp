/*
 * Pins down the number helpers where plain C++ conversions and comparisons are undefined or
 * surprising: NaN, infinities, signed zeros, ties and out-of-range values. Expected values are
 * exact, with no tolerance, since a result off by one rounding step is what these tests look for.
 * NaN and negative zero need std::isnan and std::signbit, because == cannot tell them apart from
 * failure or from positive zero.
 */
#include "platform/sys/num.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

TEST(SaturatingCast, ClampsAndMapsNanToZero) {
    struct Case { double in; int expected; };
    const Case cases[] = {
        {1.9, 1}, {-1.9, -1}, {1e300, 2147483647}, {-1e300, -2147483648},
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {std::numeric_limits<double>::infinity(), 2147483647},
    };
    // In-range values lose their fraction towards zero, so -1.9 gives -1, not -2. A plain
    // static_cast of 1e300 or NaN to int would be undefined behaviour.
    for (const auto& c : cases) EXPECT_EQ(lumo::saturating_cast<int>(c.in), c.expected) << c.in;
    EXPECT_EQ(lumo::saturating_cast<std::uint8_t>(-3.0f), 0);
    EXPECT_EQ(lumo::saturating_cast<std::uint8_t>(300.0f), 255);
}

TEST(TotalOrder, SortsNanConsistently) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // With operator< a NaN is neither less nor greater than anything, which breaks the strict weak
    // ordering std::sort requires. The total order puts NaN at the end its sign points to: -nan,
    // -1, -0, 0, 2, 3, nan.
    std::vector<double> v{3.0, nan, -1.0, -0.0, 0.0, -nan, 2.0};
    std::sort(v.begin(), v.end(), lumo::total_less<double>);
    EXPECT_TRUE(std::isnan(v.front()) && std::signbit(v.front()));
    EXPECT_TRUE(std::isnan(v.back()) && !std::signbit(v.back()));
    EXPECT_EQ(v[1], -1.0);
    // -0.0 == 0.0 holds, so only the sign bit shows that negative zero was sorted before positive
    // zero.
    EXPECT_TRUE(std::signbit(v[2]) && v[2] == 0.0);
    EXPECT_EQ(v[5], 3.0);
}

// 1.5 and 2.5 both give 2, the even neighbour; rounding ties away from zero would turn 2.5 into 3.
TEST(RoundHalfEven, TiesGoToEven) {
    EXPECT_EQ(lumo::round_half_even(0.5), 0.0);
    EXPECT_EQ(lumo::round_half_even(1.5), 2.0);
    EXPECT_EQ(lumo::round_half_even(2.5), 2.0);
    EXPECT_EQ(lumo::round_half_even(-2.5), -2.0);
}

} // namespace

namespace {

TEST(RoundHalfAway, TiesGoAwayFromZero) {
    EXPECT_EQ(lumo::round_half_away(0.5), 1.0);
    EXPECT_EQ(lumo::round_half_away(2.5), 3.0);
    EXPECT_EQ(lumo::round_half_away(-2.5), -3.0);
    // Not a tie, so the nearest integer wins and the direction rule plays no part.
    EXPECT_EQ(lumo::round_half_away(2.4), 2.0);
}

TEST(ParseFloat, AcceptsTheDecimalGrammar) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case { const char* text; double expected; };
    // Out-of-range text is still a number: too large gives an infinity of the same sign, too small
    // gives zero.
    const Case cases[] = {
        {"0", 0.0}, {"1", 1.0}, {"+1.5", 1.5}, {"-2", -2.0}, {"1.", 1.0}, {".5", 0.5},
        {"2.5e-3", 0.0025}, {"1E3", 1000.0}, {"1e+2", 100.0}, {"007", 7.0},
        {"inf", inf}, {"-Infinity", -inf}, {"+INF", inf}, {"1e400", inf}, {"-1e400", -inf},
        {"1e-400", 0.0}, {"4.9e-324", 4.9e-324}, {"0.1", 0.1},
        // Just below and just above halfway between the largest double and 2^1024.
        {"179769313486231580793728971405303415079934132710037826936173778980444968292764750946649017977587207096330286416692887910946555547851940402630657488671505820681908902000708383676273854845817711531764475730270069855571366959622842914819860834936475292719074168444365510704342711559699508093042880177904174497791.9", std::numeric_limits<double>::max()},
        {"1.7976931348623159e308", inf},
    };
    for (const auto& c : cases) {
        const auto v = lumo::parse_f64(c.text);
        ASSERT_TRUE(v.has_value()) << c.text;
        EXPECT_EQ(*v, c.expected) << c.text;
    }
    // NaN has its own loop because it compares unequal even to itself, so the EXPECT_EQ above
    // could never pass for it.
    for (const char* nan : {"nan", "NaN", "-nan", "+NAN"}) {
        const auto v = lumo::parse_f64(nan);
        ASSERT_TRUE(v && std::isnan(*v)) << nan;
    }
    EXPECT_TRUE(std::signbit(*lumo::parse_f64("-nan")));
    EXPECT_TRUE(std::signbit(*lumo::parse_f64("-0")));
}

TEST(ParseFloat, RefusesOtherText) {
    // The whole text must be a number: surrounding spaces, a suffix as in "1f" or an exponent
    // without digits refuses it rather than yielding the part that parsed.
    for (const char* bad : {"", " 1", "1 ", "+", "-", ".", "e5", "1e", "1e+", "0x10", "1.2.3",
                            "in", "infinit", "nan(1)", "1,5", "--1", "1f", "∞"}) {
        EXPECT_FALSE(lumo::parse_f64(bad).has_value()) << bad;
        EXPECT_FALSE(lumo::parse_f32(bad).has_value()) << bad;
    }
}

TEST(ParseFloat, F32IsRoundedOnceNotThroughDouble) {
    // Halfway between two f32 values by a hair: rounding through f64 first lands on the tie and
    // then picks the even neighbour; a direct read goes up.
    const char* text = "1.00000005960464477550";
    // The text exceeds 1 + 2^-24, the midpoint between 1 and the next f32, by about 1e-19. f64
    // values near 1 are 2^-52 apart, about 2e-16, so that excess is lost there.
    const float direct = *lumo::parse_f32(text);
    EXPECT_EQ(direct, std::nextafter(1.0f, 2.0f));
    EXPECT_EQ(static_cast<float>(*lumo::parse_f64(text)), 1.0f);
    // The limits round as well: 3.4028236e38 is past the midpoint between the largest f32 and
    // 2^128. The smallest f32 is about 1.4e-45, so 1e-46 is under half of it and gives zero, while
    // 1e-45 is over half and gives that smallest value.
    EXPECT_EQ(*lumo::parse_f32("3.4028236e38"), std::numeric_limits<float>::infinity());
    EXPECT_EQ(*lumo::parse_f32("1e-46"), 0.0f);
    EXPECT_EQ(*lumo::parse_f32("1e-45"), std::numeric_limits<float>::denorm_min());
    EXPECT_EQ(*lumo::parse_f32("0.1"), 0.1f);
}

TEST(TotalUpperBound, FindsFirstGreaterEvenWithNan) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<double> v{0.0, 1.0, 1.0, 2.0, nan};
    EXPECT_EQ(lumo::total_upper_bound<double>(v, -1.0), 0u);
    // The result is an index past all equal values: both 1.0 entries are skipped, giving 3.
    EXPECT_EQ(lumo::total_upper_bound<double>(v, 1.0), 3u);
    EXPECT_EQ(lumo::total_upper_bound<double>(v, 1.5), 3u);
    // Nothing finite exceeds 5.0, but the NaN at index 4 does in the total order. Searching for
    // NaN itself finds nothing greater and gives the size, 5.
    EXPECT_EQ(lumo::total_upper_bound<double>(v, 5.0), 4u);
    EXPECT_EQ(lumo::total_upper_bound<double>(v, nan), 5u);
}

} // namespace
