#include "tarnwick/storyboard/fields.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace tarnwick::storyboard;

TEST(StoryboardSplitFields, CutsOutsideQuotesAndTrims) {
    struct Case {
        std::string_view in;
        std::vector<std::string> out;
    };
    const Case cases[] = {
        {"", {""}},
        {"a,b", {"a", "b"}},
        {"a,", {"a", ""}},
        {" a , b ", {"a", "b"}},
        {"Sprite,\"x, y.png\",1", {"Sprite", "x, y.png", "1"}},
        {"\"a\"\"b\"", {"ab"}},                 // every quote is dropped
        {"\"unclosed,still one", {"unclosed,still one"}},
        {"a,\xE3\x80\x80" "b\xC2\xA0", {"a", "b"}}, // Unicode white space
    };
    for (const auto& c : cases) EXPECT_EQ(split_fields(c.in), c.out) << c.in;
}

TEST(StoryboardNumberFields, FloatGrammar) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        std::string_view in;
        std::optional<float> out;
    };
    const Case cases[] = {
        {"1", 1.0f},         {" -2.5 ", -2.5f},  {"+3", 3.0f},       {"1.", 1.0f},      {".5", 0.5f},
        {"1e3", 1000.0f},    {"1E-2", 0.01f},    {"inf", inf},       {"-Infinity", -inf}, {"1e50", inf},
        {"-1e50", -inf},     {"1e-50", 0.0f},    {"0.000e999", 0.0f}, {"1e-40", 1e-40f},
        {"", std::nullopt},  {".", std::nullopt}, {"e5", std::nullopt}, {"1e", std::nullopt},
        {"0x10", std::nullopt}, {"1,5", std::nullopt}, {"1 2", std::nullopt}, {"nan(1)", std::nullopt},
        {"infx", std::nullopt}, {"--1", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_f32_field(c.in), c.out) << c.in;
    EXPECT_TRUE(std::isnan(*parse_f32_field("NaN")));
}

TEST(StoryboardNumberFields, IntegerGrammar) {
    struct Case {
        std::string_view in;
        std::optional<std::int32_t> out;
    };
    const Case cases[] = {
        {"14", 14},          {" +5 ", 5},           {"-2147483648", std::numeric_limits<std::int32_t>::min()},
        {"2147483647", 2147483647}, {"2147483648", std::nullopt}, {"99999999999999999999", std::nullopt},
        {"", std::nullopt},  {"-", std::nullopt},   {"1.0", std::nullopt}, {"v5", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_i32_field(c.in), c.out) << c.in;
}

TEST(StoryboardNameFields, LayersOriginsAndLoopTypes) {
    EXPECT_EQ(parse_layer(" Foreground "), SpriteLayer::Foreground);
    EXPECT_EQ(parse_layer("4"), SpriteLayer::Overlay);
    EXPECT_EQ(parse_layer("5"), std::nullopt);
    EXPECT_EQ(parse_layer("fore"), std::nullopt);

    // The digits follow their own numbering.
    using O = StoryboardOrigin;
    const O by_digit[] = {O::TopLeft,   O::Centre, O::CentreLeft,  O::TopRight,   O::BottomCentre,
                          O::TopCentre, O::Custom, O::CentreRight, O::BottomLeft, O::BottomRight};
    for (int d = 0; d < 10; ++d) EXPECT_EQ(parse_origin(std::string(1, char('0' + d))), by_digit[d]) << d;
    EXPECT_EQ(parse_origin("CENTER"), O::Centre);
    EXPECT_EQ(parse_origin("bottomcenter"), O::BottomCentre);
    EXPECT_EQ(parse_origin("10"), std::nullopt);
    EXPECT_EQ(parse_origin("middle"), std::nullopt);

    EXPECT_EQ(parse_loop_type(" LoopOnce"), LoopType::LoopOnce);
    EXPECT_EQ(parse_loop_type(""), LoopType::LoopForever);
    EXPECT_EQ(parse_loop_type("once"), LoopType::LoopForever);
}

} // namespace
