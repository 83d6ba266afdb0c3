#include "quillon/pp/beatmap_input.hpp"
#include "quillon/pp/curves.hpp"
#include "quillon/pp/difficulty.hpp"
#include "quillon/pp/difficulty_object.hpp"
#include "quillon/pp/gradual.hpp"
#include "quillon/pp/performance.hpp"
#include "quillon/pp/skills.hpp"
#include "quillon/tests/pp_sample_map.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

namespace quillon::pp {
namespace {

using testing::sample_map;

TEST(PpCalculator, SpeedModsAndHardRockRateTheMapHigher) {
    const double nomod = calculate_difficulty(sample_map()).star_rating;
    const double dt = calculate_difficulty(sample_map(9, 8, 4, 1.5, mod::double_time)).star_rating;
    const double ht = calculate_difficulty(sample_map(9, 8, 4, 0.75, mod::half_time)).star_rating;
    // Hard Rock: AR, OD x1.4 (at most 10), CS x1.3.
    const double hr = calculate_difficulty(sample_map(10, 10, 5.2, 1, mod::hard_rock)).star_rating;
    const double fl = calculate_difficulty(sample_map(9, 8, 4, 1, mod::flashlight)).star_rating;
    EXPECT_GT(nomod, 1.0);
    EXPECT_GT(dt, nomod * 1.2);
    EXPECT_LT(ht, nomod);
    EXPECT_GE(hr, nomod);
    EXPECT_GT(fl, nomod);
}

TEST(PpCalculator, CountsAndStrainListsFollowTheObjects) {
    const DifficultyInput in = sample_map();
    const DifficultyAttributes a = calculate_difficulty(in);
    EXPECT_EQ(a.circle_count, 108u);
    EXPECT_EQ(a.slider_count, 12u);
    EXPECT_EQ(a.spinner_count, 1u);
    // Each slider: head, one tick a span, its repeat, tail.
    EXPECT_EQ(a.large_tick_count, 12u + 4u * 2u);
    EXPECT_EQ(a.max_combo, 108u + 1u + 12u * 3u + 4u * 2u);
    EXPECT_NEAR(a.approach_rate, 9.0, 1e-12);
    // OD 8's great window is 32 whole milliseconds, 31.5 for a hit; the ratings read the OD back
    // from the whole milliseconds.
    EXPECT_NEAR(a.overall_difficulty, 8.0, 1e-12);
    EXPECT_GT(a.slider_factor, 0.0);
    EXPECT_LT(a.slider_factor, 1.0);

    const Strains s = calculate_strains(in);
    EXPECT_EQ(s.aim.size(), in.objects.size() - 1);
    EXPECT_EQ(s.speed.size(), in.objects.size() - 1);
    EXPECT_EQ(s.reading.size(), in.objects.size() - 1);
    EXPECT_TRUE(s.flashlight.empty());
    // Denser sections read harder than the spinner, which shows nothing to read.
    const std::size_t spinner = 40 + 48 + 12 - 1;
    EXPECT_EQ(s.reading[spinner], 0.0);
    EXPECT_GT(s.reading[60], s.reading[10]);

    const DifficultyAttributes dt = calculate_difficulty(sample_map(9, 8, 4, 1.5, mod::double_time));
    EXPECT_NEAR(dt.approach_rate, 9.0 + 4.0 / 3.0, 1e-9);  // 600 ms / 1.5 = 400 ms
    // A hit has the half millisecond less in practice; the clock rate shortens the window, not its
    // rounding.
    EXPECT_NEAR(dt.great_hit_window, 31.5 / 1.5, 1e-12);
    // In real time a hit has 21 ms; the half millisecond comes back after the clock rate.
    EXPECT_NEAR(dt.overall_difficulty, (80 - (31.5 / 1.5 + 0.5)) / 6, 1e-12);
    // OD 8.6's 28.4 ms is 28 whole milliseconds, 27.5 ms for a hit: OD 52 / 6 for the ratings.
    const DifficultyAttributes odd = calculate_difficulty(sample_map(9, 8.6));
    EXPECT_NEAR(odd.overall_difficulty, 52.0 / 6, 1e-12);
    EXPECT_NEAR(odd.great_hit_window, 27.5, 1e-12);
}

TEST(PpCalculator, EmptyAndSingleObjectMapsRateNothing) {
    DifficultyInput empty;
    const DifficultyAttributes a = calculate_difficulty(empty);
    EXPECT_EQ(a.star_rating, 0.0);
    EXPECT_EQ(a.max_combo, 0u);
    const PerformanceAttributes p = calculate_performance(a);
    EXPECT_TRUE(std::isfinite(p.total));

    DifficultyInput one = sample_map();
    one.objects.resize(1);
    // No strain at all still rates as the floor of the performance curve.
    EXPECT_NEAR(calculate_difficulty(one).star_rating, std::cbrt(1.14) * 0.0265 * 5, 1e-15);
    EXPECT_TRUE(calculate_strains(one).aim.empty());
}

TEST(PpCalculator, AMapLongerThanADayIsRefusedBeforeItsSectionsAreAllocated) {
    // Three circles, the last 10^11 ms after the first: 250 million 400 ms sections per skill.
    const std::string text =
        "osu file format v14\n[General]\nMode: 0\n[Difficulty]\nCircleSize:4\nApproachRate:9\n"
        "OverallDifficulty:8\nSliderMultiplier:1\n[TimingPoints]\n0,500,4,1,0,100,1,0\n[HitObjects]\n"
        "100,100,1000,1,0\n200,200,2000,1,0\n100,100,100000000000,1,0\n";
    const auto refused = difficulty_input(text, 0);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message(), "the beatmap's objects span 99999999000 ms, more than a day");

    // An input made by hand past the bound is rated as a map without objects.
    const double day = 24.0 * 60 * 60 * 1000;
    struct Case {
        std::optional<double> last_start;  // the sample's own (about 20 s after the first) when none
        double rate;
        bool rated;
    };
    // The first object is at 1000 ms. The sections are of the skills' time, the beatmap's over the
    // clock rate: up to a day at Half Time's 0.75.
    for (const auto& c : {Case{1000 + day, 1, true}, Case{1000 + day, 0.75, true}, Case{1000.5 + day, 1, false},
                          Case{1000 + day, 0.75 * 0.999, false}, Case{1e11, 1, false}, Case{INFINITY, 1, false},
                          Case{NAN, 1, false}, Case{std::nullopt, 1e-3, true}, Case{std::nullopt, 1e-5, false},
                          Case{std::nullopt, 0, false}}) {
        DifficultyInput in = sample_map();
        in.clock_rate = c.rate;
        if (c.last_start) in.objects.back().start_time = in.objects.back().end_time = *c.last_start;
        const std::string what = std::to_string(c.last_start.value_or(-1)) + " at " + std::to_string(c.rate);
        EXPECT_EQ(calculate_difficulty(in).max_combo > 0, c.rated) << what;
        EXPECT_EQ(calculate_strains(in).aim.empty(), !c.rated) << what;
    }
}

TEST(PpCalculator, PerfectPlayIsTheBestPlay) {
    for (std::uint32_t mods : {0u, mod::hidden, mod::flashlight | mod::hidden}) {
        const DifficultyAttributes a = calculate_difficulty(sample_map(9, 8, 4, 1, mods));
        const PerformanceAttributes perfect = calculate_performance(a);
        const PerformanceAttributes explicit_perfect = calculate_performance(a, perfect_score(a));
        EXPECT_EQ(perfect.total, explicit_perfect.total);
        EXPECT_GT(perfect.total, 0.0);
        EXPECT_GT(perfect.aim, 0.0);
        EXPECT_GT(perfect.speed, 0.0);
        EXPECT_GT(perfect.accuracy, 0.0);
        EXPECT_EQ(perfect.flashlight > 0, (mods & mod::flashlight) != 0);
        EXPECT_GE(perfect.reading, 0.0);
        EXPECT_LT(perfect.reading, perfect.aim + perfect.speed);

        ScoreState worse = perfect_score(a);
        worse.great -= 10;
        worse.ok += 8;
        worse.misses += 2;
        worse.max_combo /= 2;
        const PerformanceAttributes w = calculate_performance(a, worse);
        EXPECT_LT(w.total, perfect.total);
        EXPECT_GE(w.effective_miss_count, 2.0);

        ScoreState dropped = perfect_score(a);
        dropped.slider_end_hits -= 3;
        EXPECT_LT(calculate_performance(a, dropped).aim, perfect.aim);
    }
}

TEST(PpCalculator, HiddenAddsReadingOnly) {
    const PerformanceAttributes plain = calculate_performance(calculate_difficulty(sample_map(9, 8, 4, 1, 0)));
    const PerformanceAttributes hidden = calculate_performance(calculate_difficulty(sample_map(9, 8, 4, 1, mod::hidden)));
    EXPECT_GT(hidden.reading, plain.reading);
    EXPECT_GT(hidden.total, plain.total);
    EXPECT_NEAR(hidden.aim - hidden.reading / 2, plain.aim - plain.reading / 2, plain.aim);  // same base skill
}

TEST(PpCalculator, GradualEndsAtTheWholeMapResult) {
    const DifficultyInput in = sample_map(9.3, 8.7, 4.2, 1.5, mod::double_time | mod::hidden | mod::flashlight);
    const DifficultyAttributes whole = calculate_difficulty(in);
    ScoreState score = perfect_score(whole);
    score.great -= 3;
    score.ok += 2;
    score.misses += 1;
    score.max_combo = 90;
    const PerformanceAttributes expected = calculate_performance(whole, score);

    for (std::size_t step : {1u, 7u, 1000u}) {
        GradualPerformance gradual(in);
        std::optional<PerformanceAttributes> last;
        double previous_stars = -1;
        while (gradual.objects_done() < gradual.object_count()) {
            last = gradual.advance(step, score);
            ASSERT_TRUE(last.has_value());
            const double stars = gradual.attributes().star_rating;
            EXPECT_GE(stars, previous_stars - 1e-9);  // difficulty only accumulates
            previous_stars = stars;
        }
        EXPECT_FALSE(gradual.advance(1, score).has_value());
        ASSERT_TRUE(last.has_value());
        EXPECT_EQ(gradual.attributes().star_rating, whole.star_rating);
        EXPECT_EQ(last->total, expected.total);
        EXPECT_EQ(last->aim, expected.aim);
        EXPECT_EQ(last->speed, expected.speed);
        EXPECT_EQ(last->flashlight, expected.flashlight);
        EXPECT_EQ(last->reading, expected.reading);
    }
}

TEST(PpCalculator, LazySliderFollowsAsLittleAsItCan) {
    // Radius 50 makes distances come out unscaled. A 200 px slider with one tick: the cursor
    // drags 90 px behind the tick, then to 90 px short of the lazy end at 96.4 % of the path.
    DifficultyInput in;
    in.radius = 50;
    ObjectInput s;
    s.kind = ObjectKind::Slider;
    s.start_time = 0;
    s.end_time = 1000;
    s.slider.span_duration = 1000;
    s.slider.path_position = [](double p) { return Vec2{static_cast<float>(200 * p), 0}; };
    s.slider.nested = {{NestedKind::Head, 0, {0, 0}}, {NestedKind::Tick, 500, {100, 0}}, {NestedKind::Tail, 1000, {200, 0}}};
    s.end_position = {200, 0};
    ObjectInput c;
    c.start_time = c.end_time = 1500;
    c.position = c.end_position = {300, 0};
    in.objects = {s, c};
    const DifficultyObjects objects(in);
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_NEAR(objects.lazy(0).travel_distance, 102.8, 1e-3);
    EXPECT_NEAR(objects.lazy(0).travel_time, 964.0, 1e-9);
    EXPECT_NEAR(objects[0].lazy_jump_distance, 300 - 102.8, 1e-3);
    // From the tail 100 px away, less the slider's reach.
    EXPECT_NEAR(objects[0].minimum_jump_distance, 0.0, 1e-9);
    EXPECT_NEAR(objects[0].minimum_jump_time, 1500 - 964.0, 1e-9);
}

TEST(PpCalculator, RhythmSeesSpacingChangesCloserThanTheStrainTimeFloor) {
    // Under Double Time, a burst whose spacing alternates between 10 and 24 ms, then one at an even
    // 17 ms: every delta is under the 25 ms strain-time floor, below which all would look alike.
    auto burst = [](auto gap) {
        DifficultyInput in;
        in.radius = 50;
        in.overall_difficulty = 10;
        in.clock_rate = 1.5;
        in.mods = mod::double_time;
        double t = 0;
        for (int i = 0; i < 24; ++i) {
            ObjectInput c;
            c.start_time = c.end_time = t;
            c.position = c.end_position = {static_cast<float>(10 * i), 0};
            in.objects.push_back(c);
            t += gap(i);
        }
        return in;
    };
    const DifficultyInput alternating = burst([](int i) { return i % 2 ? 36.0 : 15.0; });
    const DifficultyInput even = burst([](int) { return 25.5; });
    const DifficultyObjects uneven_objects(alternating);
    const DifficultyObjects even_objects(even);
    // The last object has none after it to be double-tapped with.
    EXPECT_GT(Speed::rhythm(uneven_objects, uneven_objects.list().back()), 1.05);
    EXPECT_DOUBLE_EQ(Speed::rhythm(even_objects, even_objects.list().back()), 1.0);
}

TEST(PpCalculator, InverseErrorFunctionIsExact) {
    for (double x : {-0.999999, -0.7, -0.1, 1e-9, 0.3, 0.5, 0.9, 0.99999, 0.9999999999}) {
        EXPECT_NEAR(std::erf(curve::erf_inv(x)), x, 4e-16) << x;
    }
    EXPECT_EQ(curve::erf_inv(0.0), 0.0);
    EXPECT_TRUE(std::isinf(curve::erf_inv(1.0)));
}

} // namespace
} // namespace quillon::pp
