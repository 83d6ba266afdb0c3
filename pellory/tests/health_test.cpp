#include "pellory/tests/support.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace pellory;

TEST(HealthChanges, ByResultAndHp) {
    struct Case { HitResult result; double hp; const char* label; double expected; };
    const Case cases[] = {
        {HitResult::Miss, 5.0, "circle", -0.125},
        {HitResult::Miss, 10.0, "circle", -0.2},
        {HitResult::Miss, 0.0, "circle", -0.03},
        {HitResult::LargeTickMiss, 10.0, "tick1", -0.14},
        {HitResult::SmallTickMiss, 0.0, "tick1", -0.02},
        {HitResult::LargeTickHit, 5.0, "tick3", 0.015},
        {HitResult::LargeTickHit, 5.0, "repeat3", 0.02},
        {HitResult::SliderTailHit, 5.0, "tail", 0.02},
        {HitResult::Great, 5.0, "circle", 0.03},
        {HitResult::Good, 5.0, "circle", 0.0},
        {HitResult::SmallBonus, 5.0, "stick", 0.0085},
        {HitResult::IgnoreHit, 5.0, "slider", 0.0},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(health::change_for(c.result, c.hp, c.label), c.expected, 1e-15) << name(c.result) << c.hp;
    }
    EXPECT_EQ(health::drain_target(5.0), 0.9);
    EXPECT_DOUBLE_EQ(health::drain_target(5.5), 0.85);
    EXPECT_DOUBLE_EQ(health::drain_target(4.0), 0.918);
    EXPECT_DOUBLE_EQ(health::drain_target(10.0), 0.4);
    EXPECT_DOUBLE_EQ(health::drain_target(0.0), 0.99);
}

// Checks what the search promises: the perfect play's lowest health lands within 0.01 of target.
double lowest_health(const std::vector<HealthItem>& items, double start, double rate) {
    double c = 1.0, low = 1.0, previous = start;
    for (const auto& item : items) {
        c -= (item.time - previous) * rate;
        low = std::min(low, c);
        c = std::min(c + item.gain, 1.0);
        previous = item.time;
    }
    return low;
}

TEST(DrainRate, ReachesTargetOrEnds) {
    // Easy: a circle a second, a gentle target. Hard: dense objects, a low target.
    std::vector<HealthItem> easy, dense;
    for (int i = 0; i < 60; ++i) easy.push_back({1000.0 * i, 0.03});
    for (int i = 0; i < 400; ++i) dense.push_back({150.0 * i, 0.03});
    for (auto [items, target] : {std::pair{easy, 0.9}, std::pair{dense, 0.4}}) {
        const double rate = health::find_drain_rate(items, 0.0, {}, target);
        EXPECT_GT(rate, 0.0);
        EXPECT_NEAR(lowest_health(items, 0.0, rate), target, 0.01);
    }

    // Fewer than two items: no drain.
    EXPECT_EQ(health::find_drain_rate(std::vector<HealthItem>{{0.0, 0.03}}, 0.0, {}, 0.9), 0.0);

    // Every item at one time: the lowest health is 1 whatever the rate; the search still ends.
    std::vector<HealthItem> stacked(10, HealthItem{500.0, 0.03});
    const double stuck = health::find_drain_rate(stacked, 500.0, {}, 0.9);
    EXPECT_TRUE(std::isfinite(stuck));

    // A break end inside an interval means that interval is not drained.
    std::vector<HealthItem> two{{0.0, 0.0}, {100000.0, 0.0}};
    std::vector<tarnwick::BreakPeriod> breaks{{10.0, 99000.0}};
    const double with_break = health::find_drain_rate(two, 0.0, breaks, 0.9);
    EXPECT_TRUE(std::isfinite(with_break));
}

HealthTimeline timeline(std::vector<HealthCheckpoint> points, double rate, double start, double end,
                        std::vector<tarnwick::BreakPeriod> breaks = {}) {
    HealthTimeline t;
    t.checkpoints = std::move(points);
    t.drain_rate = rate;
    t.drain_start = start;
    t.drain_end = end;
    t.breaks = std::move(breaks);
    return t;
}

TEST(HealthAt, DrainsBetweenCheckpoints) {
    const auto t = timeline({{1000.0, 0.8}, {2000.0, 0.9}}, 0.0001, 500.0, 3000.0, {{2200.0, 2600.0}});
    struct Case { double at, expected; };
    const Case cases[] = {
        {0.0, 1.0},                // before the drain start
        {750.0, 1.0 - 0.025},      // before the first checkpoint: drained since the start
        {1000.0, 0.8},             // at a checkpoint
        {1500.0, 0.8 - 0.05},
        {2400.0, 0.9 - 0.02},      // inside a break: frozen at its start
        {2600.0, 0.9 - 0.02},
        {2800.0, 0.9 - 0.04},
        {5000.0, 0.9 - 0.06},      // after the drain end: constant
    };
    for (const auto& c : cases) EXPECT_NEAR(t.health_at(c.at), c.expected, 1e-12) << c.at;
}

TEST(HealthPass, FailsOnMissButNotOnBonus) {
    // One circle, so no drain: at HP 5 each miss costs 0.125 and health reaches exactly 0.
    auto judge = pellory::testing::judge_for(pellory::testing::map_text("100,100,1000,1,0"));
    JudgeEvent hit;
    hit.object = 0;
    hit.label = "circle";
    std::vector<JudgeEvent> events;
    for (int i = 0; i < 30; ++i) {
        hit.result = HitResult::Miss;
        hit.time = 1000.0 + i;
        events.push_back(hit);
    }
    auto t = health::build_timeline(judge.objects, judge.combo_end, judge.breaks, events, 5.0);
    EXPECT_EQ(t.drain_rate, 0.0);
    EXPECT_TRUE(t.failed);
    EXPECT_EQ(t.checkpoints.back().health, 0.0);

    events.clear();
    hit.result = HitResult::SmallBonus;
    hit.label = "stick";
    events.push_back(hit);
    auto bonus = health::build_timeline(judge.objects, judge.combo_end, judge.breaks, events, 5.0);
    EXPECT_FALSE(bonus.failed);
}

TEST(HealthPass, ComboEndBonusAndBackwardSteps) {
    // Two combos of one circle each: the first circle closes its combo with a Great (q = 2).
    auto judge = pellory::testing::judge_for(pellory::testing::map_text("100,100,1000,1,0\n200,200,1500,5,0"));
    std::vector<JudgeEvent> events(2);
    events[0] = {std::nullopt, "circle", 1000.0, 0, 0, 0, 1.0, 0.0, {}, 1, HitResult::Great};
    events[1] = {std::nullopt, "circle", 900.0, 1, 0, 0, 1.0, 0.0, {}, 2, HitResult::Ok};
    // Start from below full so that gains show.
    auto t = health::build_timeline(judge.objects, judge.combo_end, judge.breaks, events, 5.0);
    ASSERT_EQ(t.checkpoints.size(), 2u);
    EXPECT_EQ(t.checkpoints[0].health, 1.0);  // capped at 1
    // The second event steps back in time: no drain for it.
    EXPECT_EQ(t.checkpoints[1].time, 900.0);
    EXPECT_EQ(t.checkpoints[1].health, 1.0);
    EXPECT_TRUE(judge.combo_end[0]);
}

TEST(HealthPass, WidensBreaksToTheObjects) {
    auto judge = pellory::testing::judge_for(pellory::testing::map_text("100,100,1000,1,0\n200,200,9000,1,0"));
    std::vector<tarnwick::BreakPeriod> breaks{{2000.0, 8000.0}};
    const auto widened = health::widen_breaks(breaks, judge.objects);
    ASSERT_EQ(widened.size(), 1u);
    EXPECT_EQ(widened[0].start, 1000.0);
    EXPECT_EQ(widened[0].end, 9000.0);
    const auto none = health::widen_breaks(std::vector<tarnwick::BreakPeriod>{{20000.0, 30000.0}}, judge.objects);
    EXPECT_EQ(none[0].start, 9000.0);
    EXPECT_TRUE(std::isinf(none[0].end));
}

} // namespace
