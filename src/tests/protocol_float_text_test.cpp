/*
 * Checks the decimal text that append_shortest makes of floats and doubles, and where it changes
 * from plain digits to an exponent.
 */
#include "src/protocol/float_text.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace {

template <class F>
std::string text(F value) {
    std::string out;
    lumo::protocol::append_shortest(out, value);
    return out;
}

// 0.1f must give "0.1"; widened to double first, it would show as 0.10000000149011612.
TEST(FloatText, WritesTheShortestTextAtTheValuesOwnWidth) {
    struct Case {
        float value;
        const char* text;
    };
    // Whole numbers keep ".0" and negative zero keeps its sign. Floats turn to exponents between
    // 1e12 and 1e13.
    const Case singles[] = {
        {0.1f, "0.1"},        {1.0f, "1.0"},          {-25.0f, "-25.0"},
        {0.0f, "0.0"},        {-0.0f, "-0.0"},        {1.5f, "1.5"},
        {123456.5f, "123456.5"}, {16777216.0f, "16777216.0"}, {1e12f, "1000000000000.0"},
        {1e13f, "1e13"},      {3.4028235e38f, "3.4028235e38"}, {0.001f, "0.001"},
        {1e-5f, "0.00001"},   {1e-7f, "1e-7"},        {1.5e-7f, "1.5e-7"},
        {std::numeric_limits<float>::denorm_min(), "1e-45"},
    };
    for (const auto& c : singles) EXPECT_EQ(text(c.value), c.text) << c.text;

    struct DoubleCase {
        double value;
        const char* text;
    };
    // Doubles stay plain further up, to 1e15, and have an exponent at 1e16.
    const DoubleCase doubles[] = {
        {0.1, "0.1"},      {250.0, "250.0"}, {1e15, "1000000000000000.0"}, {1e16, "1e16"},
        {0.0001, "0.0001"}, {1e-5, "0.00001"}, {1e-6, "1e-6"},  {1.7976931348623157e308, "1.7976931348623157e308"},
        {-0.5, "-0.5"},
    };
    for (const auto& c : doubles) EXPECT_EQ(text(c.value), c.text) << c.text;
}

} // namespace
