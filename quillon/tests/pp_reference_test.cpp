/*
 * Runs the difficulty calculator from beatmap text to finished rating and checks the results. Text
 * becomes an input through difficulty_input(), which may also give nothing;
 * calculate_difficulty(), rate_play() or DifficultyObjects then work on that input. Some tests
 * read map files, most of them through rate(), while others write a few lines of map inline so
 * that the expected numbers can be worked out by hand. The last two compare the default client
 * with Client::stable on the same text.
 */
#include "quillon/pp/beatmap_input.hpp"
#include "quillon/pp/difficulty.hpp"
#include "quillon/pp/difficulty_object.hpp"
#include "quillon/pp/play_rating.hpp"
#include "quillon/tests/game_support.hpp"
#include "tools/testing/fixtures.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace quillon::pp {
namespace {

using quillon::testing::beatmaps;

// A map that gives no input is recorded as a failure but does not end the test: an ASSERT cannot
// be used in a function that returns a value. The caller then gets default attributes, so the
// empty optional is not dereferenced.
DifficultyAttributes rate(const std::string& name, std::uint32_t mods = 0) {
    const auto path = lumo::testing::fixture(beatmaps + name);
    const auto input = difficulty_input(lumo::testing::read_file(path), mods);
    EXPECT_TRUE(input.has_value()) << name;
    return input ? calculate_difficulty(*input) : DifficultyAttributes{};
}

// The max combos osu!'s difficulty tests give for its test maps. Their star figures belong to
// an older revision of the model; the ratings are checked against the ones osu! stored in real
// databases instead (src/tests/stored_stars_test.cpp).
TEST(PpReference, OsuDifficultyTestMaps) {
    struct Case {
        const char* map;
        std::uint32_t max_combo;
    };
    const Case cases[] = {
        {"diffcalc-test.osu", 239},
        {"zero-length-sliders.osu", 54},
        {"very-fast-slider.osu", 4},
    };
    for (const auto& c : cases) {
        LUMO_REQUIRE_FIXTURE(lumo::testing::fixture(beatmaps + c.map));
        const DifficultyAttributes a = rate(c.map);
        EXPECT_GT(a.star_rating, 0) << c.map;
        EXPECT_EQ(a.max_combo, c.max_combo) << c.map;
    }
}

TEST(PpReference, NanSliderIsRatedWithItsHeadAndTail) {
    LUMO_REQUIRE_FIXTURE(lumo::testing::fixture(beatmaps + "nan-slider.osu"));
    const DifficultyAttributes a = rate("nan-slider.osu");
    EXPECT_EQ(a.max_combo, 6u);
    EXPECT_EQ(a.slider_count, 1u);
    // Infinity would pass the comparison with 0 below, so finiteness is checked by itself.
    EXPECT_TRUE(std::isfinite(a.star_rating));
    EXPECT_GT(a.star_rating, 0);
    EXPECT_GT(rate("nan-slider.osu", mod::double_time).star_rating, a.star_rating);
}

TEST(PpReference, SpeedModsAndHardRockOnRealMaps) {
    for (const char* map : {"diffcalc-test.osu", "zero-length-sliders.osu", "801165.osu", "1124896.osu"}) {
        LUMO_REQUIRE_FIXTURE(lumo::testing::fixture(beatmaps + map));
        const double nomod = rate(map).star_rating;
        EXPECT_GT(rate(map, mod::double_time).star_rating, nomod) << map;
        EXPECT_GT(rate(map, mod::nightcore | mod::double_time).star_rating, nomod) << map;
        EXPECT_LT(rate(map, mod::half_time).star_rating, nomod) << map;
        // Equality is allowed for hard rock only; the other mods must move the rating strictly.
        EXPECT_GE(rate(map, mod::hard_rock).star_rating, nomod) << map;
        EXPECT_LT(rate(map, mod::easy).star_rating, nomod) << map;
        // Reading without approach circles is harder.
        EXPECT_GT(rate(map, mod::hidden).star_rating, nomod) << map;
    }
}

TEST(PpReference, OnePassOverARealMapEqualsTheWholeMap) {
    const auto path = lumo::testing::fixture(beatmaps + "801165.osu");
    LUMO_REQUIRE_FIXTURE(path);
    const auto input = difficulty_input(lumo::testing::read_file(path), mod::hidden);
    ASSERT_TRUE(input.has_value());
    // The object count covers the whole map, so this pass must agree with calculate_difficulty()
    // exactly; the checks below allow no tolerance.
    const PlayRating rating = rate_play(*input, input->objects.size(), {});
    const DifficultyAttributes whole = calculate_difficulty(*input);
    EXPECT_EQ(rating.difficulty.star_rating, whole.star_rating);
    EXPECT_EQ(rating.difficulty.max_combo, whole.max_combo);
    EXPECT_EQ(rating.perfect.total, calculate_performance(whole).total);
    // The first object adds no entry: n objects give n - 1.
    EXPECT_EQ(rating.aim_curve.size(), input->objects.size() - 1);
}

// Two outcomes are kept apart: text that cannot be used gives an empty optional, while a map with
// no objects gives an input that rates as exactly 0. The object line in the first text stops after
// its two coordinates; the second text has a full object line but declares mode 3.
TEST(PpReference, UnreadableOrForeignMapsGiveNoInput) {
    EXPECT_FALSE(difficulty_input(std::string_view("osu file format v14\n\n[HitObjects]\n64,192\n"), 0).has_value());
    EXPECT_FALSE(difficulty_input(std::string_view("osu file format v14\n\n[General]\nMode: 3\n\n[HitObjects]\n64,192,1000,1,0\n"), 0)
                     .has_value());
    const auto empty = difficulty_input(std::string_view("osu file format v14\n\n[HitObjects]\n"), 0);
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(calculate_difficulty(*empty).star_rating, 0.0);
}

TEST(PpReference, HardRockFlipsAndStacksTheAdaptedObjects) {
    // The two circles share a position and lie 100 ms apart, close enough to stack at this
    // approach rate. The slider is a straight line of length 100 from x = 300 to x = 400.
    const std::string text = "osu file format v14\n\n[Difficulty]\nCircleSize:4\nApproachRate:9\n\n[TimingPoints]\n0,500,4,1,0,100,1,0\n\n"
                             "[HitObjects]\n100,100,1000,1,0\n100,100,1100,1,0\n300,100,2000,2,0,L|400:100,1,100\n";
    const auto plain = difficulty_input(std::string_view(text), 0);
    const auto flipped = difficulty_input(std::string_view(text), mod::hard_rock);
    ASSERT_TRUE(plain && flipped);
    ASSERT_EQ(plain->objects.size(), 3u);
    // The earlier of two stacked circles moves up and left by scale x 6.4.
    EXPECT_LT(plain->objects[0].position.x, 100.0f);
    EXPECT_FLOAT_EQ(plain->objects[1].position.x, 100.0f);
    // Hard rock mirrors y in the playfield of height 384: 384 - 100 = 284. The later circle is
    // used because stacking leaves it in place.
    EXPECT_FLOAT_EQ(flipped->objects[1].position.y, 284.0f);
    const ObjectInput& slider = plain->objects[2];
    ASSERT_EQ(slider.kind, ObjectKind::Slider);
    EXPECT_EQ(slider.slider.nested.front().kind, NestedKind::Head);
    EXPECT_EQ(slider.slider.nested.back().kind, NestedKind::Tail);
    EXPECT_FLOAT_EQ(slider.slider.nested.back().position.x, 400.0f);
    // path_position() gives an offset from the slider's head: half of length 100 is 50, not 350.
    EXPECT_FLOAT_EQ(slider.slider.path_position(0.5).x, 50.0f);
    EXPECT_LT(flipped->radius, plain->radius);
    // 9 × 1.4 = 12.6, held at the cap of 10.
    EXPECT_NEAR(flipped->approach_rate, 10.0, 1e-6);
}

TEST(PpReference, StableSlidersEndOnTheWholeMillisecondOfTheirSinglePrecisionLength) {
    // 0.25 osu! pixels per ms: a length of 100 lasts 400 ms per span.
    struct Case {
        const char* length;
        std::uint32_t spans;
        double lazer;   // duration, ms
        double stable;
    };
    // The first row shows why the precision matters: 99.999997 × 4 is 399.999988 in double, and
    // cutting that to a whole number would give 399 instead of 400.
    const Case cases[] = {
        {"99.999997", 1, 99.999997 * 4, 400},     // single precision makes it 100 exactly
        {"100.1", 3, 100.1 * 12, 1201},           // 1201.19998 in single precision
        {"100", 2, 800, 800},                     // already whole
    };
    for (const Case& c : cases) {
        const std::string text = std::string("osu file format v14\n\n[Difficulty]\nSliderMultiplier:1\n\n[TimingPoints]\n") +
                                 "0,400,4,1,0,100,1,0\n\n[HitObjects]\n100,100,1000,2,0,L|400:100," + std::to_string(c.spans) +
                                 "," + c.length + "\n";
        const auto lazer = difficulty_input(std::string_view(text), 0);
        const auto stable = difficulty_input(std::string_view(text), 0, Client::stable);
        ASSERT_TRUE(lazer && stable) << c.length;
        const SliderInput& l = lazer->objects[0].slider;
        const SliderInput& s = stable->objects[0].slider;
        EXPECT_NEAR(lazer->objects[0].end_time - 1000, c.lazer, 1e-9) << c.length;
        EXPECT_EQ(stable->objects[0].end_time, 1000 + c.stable) << c.length;
        // The duration as a whole is a whole number, a span need not be: 1201 / 3 is about 400.333
        // ms.
        EXPECT_DOUBLE_EQ(s.span_duration, c.stable / c.spans) << c.length;
        // The repeats and the tail keep their place in the slider's time.
        ASSERT_EQ(s.nested.size(), l.nested.size()) << c.length;
        for (std::size_t i = 0; i < s.nested.size(); ++i) {
            // Times since the start are scaled by stable / lazer. In the 100.1 row the first
            // repeat moves from 400.4 to 400.4 × 1201 / 1201.2, about 400.333 ms.
            EXPECT_NEAR(s.nested[i].time - 1000, (l.nested[i].time - 1000) * c.stable / c.lazer, 1e-9) << c.length << " " << i;
            EXPECT_EQ(s.nested[i].position.x, l.nested[i].position.x) << c.length << " " << i;
        }
        EXPECT_EQ(s.nested.back().time, stable->objects[0].end_time) << c.length;
    }
}

TEST(PpReference, StableShowsObjectsForAWholeMillisecondFromTheApproachRateInDouble) {
    struct Case {
        const char* approach_rate;
        std::uint32_t mods;
        double lazer;   // approach time, ms
        double stable;
    };
    // Above AR 5 each point takes 150 ms off 1200, and below it each point adds 120. So 7 × 1.4 =
    // 9.8 gives 1200 - 4.8 × 150 = 480, and 8 / 2 = 4 gives 1200 + 120 = 1320. No row uses a speed
    // mod, so no clock rate enters the times.
    const Case cases[] = {
        {"9.3", 0, 555, 554},                  // 9.3 in single precision is a hair above: 554.99997 ms
        {"7", mod::hard_rock, 480, 480},       // 9.8 in double, where single precision would give 479
        {"3.5", mod::hard_rock, 1212, 1212},   // below AR 5 the same: 4.9 in double
        {"8", mod::easy, 1320, 1320},          // halving is exact
        {"6", 0, 1050, 1050},
    };
    for (const Case& c : cases) {
        const std::string text = std::string("osu file format v14\n\n[Difficulty]\nApproachRate:") + c.approach_rate +
                                 "\n\n[TimingPoints]\n0,400,4,1,0,100,1,0\n\n[HitObjects]\n100,100,1000,1,0\n200,100,1400,1,0\n";
        const auto lazer = difficulty_input(std::string_view(text), c.mods);
        const auto stable = difficulty_input(std::string_view(text), c.mods, Client::stable);
        ASSERT_TRUE(lazer && stable) << c.approach_rate;
        // The default client keeps the fraction and gets a tolerance; stable must land on the
        // whole number exactly.
        EXPECT_NEAR(DifficultyObjects(*lazer).preempt(), c.lazer, 1e-3) << c.approach_rate << " " << c.mods;
        EXPECT_EQ(DifficultyObjects(*stable).preempt(), c.stable) << c.approach_rate << " " << c.mods;
        // The ratings read the approach rate itself, the same for both.
        EXPECT_EQ(stable->approach_rate, lazer->approach_rate) << c.approach_rate << " " << c.mods;
    }
}

} // namespace
} // namespace quillon::pp
