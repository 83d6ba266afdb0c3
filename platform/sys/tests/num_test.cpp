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
    for (const auto& c : cases) EXPECT_EQ(lumo::saturating_cast<int>(c.in), c.expected) << c.in;
    EXPECT_EQ(lumo::saturating_cast<std::uint8_t>(-3.0f), 0);
    EXPECT_EQ(lumo::saturating_cast<std::uint8_t>(300.0f), 255);
}

TEST(TotalOrder, SortsNanConsistently) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> v{3.0, nan, -1.0, -0.0, 0.0, -nan, 2.0};
    std::sort(v.begin(), v.end(), lumo::total_less<double>);
    EXPECT_TRUE(std::isnan(v.front()) && std::signbit(v.front()));
    EXPECT_TRUE(std::isnan(v.back()) && !std::signbit(v.back()));
    EXPECT_EQ(v[1], -1.0);
    EXPECT_TRUE(std::signbit(v[2]) && v[2] == 0.0);
    EXPECT_EQ(v[5], 3.0);
}

TEST(RoundHalfEven, TiesGoToEven) {
    EXPECT_EQ(lumo::round_half_even(0.5), 0.0);
    EXPECT_EQ(lumo::round_half_even(1.5), 2.0);
    EXPECT_EQ(lumo::round_half_even(2.5), 2.0);
    EXPECT_EQ(lumo::round_half_even(-2.5), -2.0);
}

} // namespace
