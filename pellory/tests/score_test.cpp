#include "pellory/tests/support.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace pellory;
using pellory::testing::judge_for;
using pellory::testing::map_text;

TEST(Score, SingleCircleGreat) {
    for (tarnwick::Mods mods : {0u, tarnwick::mod::hard_rock | tarnwick::mod::hidden}) {
        auto judge = judge_for(map_text("100,100,1000,1,0"), mods);
        judge.compute_maxima();
        EXPECT_EQ(judge.score.max_possible_combo, 1u);
        const auto classic = judge.record(0, std::nullopt, HitResult::Great, HitResult::Great, 1003.0, 3.0, true,
                                          "circle");
        const auto& e = judge.events.back();
        EXPECT_EQ(e.accuracy, 1.0);
        EXPECT_EQ(e.combo, 1u);
        const double multiplier = score_multiplier(tarnwick::check_replay_mods(mods));
        EXPECT_EQ(e.standardised, std::llround(1000000.0 * multiplier));
        if (mods == 0) {
            EXPECT_EQ(classic, 100033);  // 100032.57 rounded
        }
        EXPECT_EQ(e.unstable_rate, 0.0);           // a single timed hit
        EXPECT_EQ(e.time, 1003.0);
        EXPECT_EQ(e.offset, 3.0);
    }
}

TEST(Score, MissOnFirstOfTwo) {
    auto judge = judge_for(map_text("100,100,1000,1,0\n200,200,2000,1,0"));
    judge.compute_maxima();
    judge.record(0, std::nullopt, HitResult::Great, HitResult::Miss, 1200.0, 200.0, true, "circle");
    const auto& e = judge.events.back();
    EXPECT_EQ(e.accuracy, 0.0);
    EXPECT_EQ(e.standardised, 0);
    EXPECT_EQ(e.classic, 0);
    EXPECT_EQ(e.combo, 0u);
    EXPECT_FALSE(e.unstable_rate.has_value());  // a miss is no timed hit
}

TEST(Score, ApplyRules) {
    ScoreState s;
    s.apply(HitResult::Great, HitResult::Great, 0, 0, true, 1.0);
    s.apply(HitResult::Great, HitResult::Great, 0, 0, true, 1.0);
    const double before = s.combo_score;
    // A small tick miss keeps the combo and still adds sqrt(combo) × 10.
    s.apply(HitResult::SmallTickHit, HitResult::SmallTickMiss, 0, 0, false, 1.0);
    EXPECT_EQ(s.combo, 2u);
    EXPECT_DOUBLE_EQ(s.combo_score - before, std::sqrt(2.0) * 10.0);
    // Bonus goes to the bonus only.
    s.apply(HitResult::LargeBonus, HitResult::LargeBonus, 0, 0, false, 1.0);
    EXPECT_EQ(s.bonus, 50.0);
    EXPECT_EQ(s.accuracy_max, 610.0);
    EXPECT_EQ(s.basic_count, 3);
    // A large tick miss breaks the combo; counts keep the order of first appearance.
    s.apply(HitResult::LargeTickHit, HitResult::LargeTickMiss, 0, 0, false, 1.0);
    EXPECT_EQ(s.combo, 0u);
    EXPECT_EQ(s.max_combo, 2u);
    ASSERT_EQ(s.counts.size(), 4u);
    EXPECT_EQ(s.counts[0], std::make_pair(HitResult::Great, 2u));
    EXPECT_EQ(s.counts[3].first, HitResult::LargeTickMiss);
    EXPECT_EQ(s.results.size(), 5u);
}

TEST(Score, BonusRaisesScoreAboveTheMaximum) {
    // A one-second spinner at OD 5: 2 spins required, 6 ticks, the last two large bonus.
    auto judge = judge_for(map_text("256,192,1000,12,0,2000"));
    judge.compute_maxima();
    const auto& ticks = judge.objects[0].spinner()->tick_times;
    ASSERT_EQ(ticks.size(), 6u);
    // The perfect play's bonus was counted in the maximum; a real play earns it on top.
    EXPECT_EQ(judge.score.max_standardised, 1000000 + 4 * 10 + 2 * 50);
    for (std::size_t k = 0; k < ticks.size(); ++k) {
        const HitResult best = spinner_tick_best(k, 2);
        judge.record(0, k, best, best, ticks[k] + 5.0, 0.0, false, "stick");
        EXPECT_EQ(judge.events.back().time, ticks[k] + 5.0);  // "stick" events keep their instant
    }
    judge.record(0, std::nullopt, HitResult::Great, HitResult::Great, 2000.0, 0.0, false, "spinner");
    EXPECT_EQ(judge.events.back().standardised, 1000140);
    EXPECT_GT(judge.events.back().classic, 100032);
}

TEST(Score, EventTimesOfParts) {
    auto judge = judge_for(map_text("0,0,0,2,0,L|560:0,1,560"));
    judge.compute_maxima();
    const auto& nested = judge.objects[0].slider()->nested;
    ASSERT_GE(nested.size(), 3u);
    ASSERT_EQ(nested[1].kind, tarnwick::SliderEventKind::Tick);
    // A tick judged 5 ms late carries its own time; a timed hit 500 ms late is capped at 400.
    judge.record(0, 1, HitResult::LargeTickHit, HitResult::LargeTickHit, nested[1].time + 5.0, 5.0, false, "tick1");
    EXPECT_EQ(judge.events.back().time, nested[1].time);
    EXPECT_EQ(judge.events.back().offset, 5.0);
    judge.record(0, 0, HitResult::Great, HitResult::Meh, 500.0, 500.0, true, "head");
    EXPECT_EQ(judge.events.back().time, 400.0);
    EXPECT_EQ(judge.score.results.back().offset, 400.0);
}

TEST(Score, UnstableRateOfTimedHits) {
    ScoreState s;
    EXPECT_FALSE(s.unstable_rate());
    for (double offset : {-10.0, 10.0, -10.0, 10.0}) s.apply(HitResult::Great, HitResult::Great, 0, offset, true, 1.0);
    // Untimed results and misses do not count.
    s.apply(HitResult::LargeTickHit, HitResult::LargeTickHit, 0, 300.0, false, 1.0);
    s.apply(HitResult::Great, HitResult::Miss, 0, 300.0, true, 1.0);
    ASSERT_TRUE(s.unstable_rate());
    EXPECT_NEAR(*s.unstable_rate(), 100.0, 1e-9);
}

TEST(Score, RoundsHalfToEven) {
    ScoreState s;
    // With accuracy 0 the raw score is the bonus alone.
    s.bonus = 2.5;
    s.accuracy_max = 300.0;
    EXPECT_EQ(s.standardised(), 2);
    s.bonus = 3.5;
    EXPECT_EQ(s.standardised(), 4);
}

} // namespace
