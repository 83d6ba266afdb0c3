/*
 * Checks the state a judge has before any replay frame is run, along with the tables behind it:
 * hit windows from overall difficulty, the mod score multiplier, and the orders, flags and
 * per-object states that Judge::create fills in. The create tests write a small map as text and
 * read the judge's fields directly; none of them calls run, so the values seen are the initial
 * ones. The other tests call free functions with fixed arguments.
 */
#include "pellory/tests/support.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace pellory;
using pellory::testing::judge_for;
using pellory::testing::map_text;

TEST(HitWindows, FromOverallDifficulty) {
    struct Case { float od; HitWindows expected; };
    // The great window fits floor(80 - 6 × OD) - 0.5: OD 8 gives 32, so 31.5, while 5.0001 gives
    // 49.9994, floored to 49, so 48.5. A NaN difficulty gets the OD 5 windows.
    const Case cases[] = {
        {5.0f, {49.5, 99.5, 149.5}},
        {5.0001f, {48.5, 98.5, 148.5}},
        {4.9999f, {49.5, 99.5, 149.5}},
        {10.0f, {19.5, 59.5, 99.5}},
        {0.0f, {79.5, 139.5, 199.5}},
        {8.0f, {31.5, 75.5, 119.5}},
        {std::nanf(""), {49.5, 99.5, 149.5}},
    };
    for (const auto& c : cases) EXPECT_EQ(hit_windows(c.od), c.expected) << c.od;
}

TEST(ScoreMultiplier, ModsInOrder) {
    using namespace tarnwick::mod;
    struct Case { tarnwick::Mods mods; double expected; };
    // The products are compared exactly, so the order of multiplication matters down to the last
    // bit. Nightcore together with double_time applies 1.23 once.
    const Case cases[] = {
        {0, 1.0},
        {half_time, 0.5499999999999998},
        {easy | hard_rock, 0.8 * 1.09},
        {double_time | nightcore, 1.23},
        {double_time, 1.23},
        {hidden | hard_rock | double_time, 1.0 * 1.09 * 1.23 * 1.04},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(score_multiplier(tarnwick::check_replay_mods(c.mods)), c.expected) << c.mods;
    }
}

// An object ends a combo when the next one carries the new-combo bit: object 0 does because type 5
// follows, and object 4, with nothing after it, stays false.
TEST(JudgeCreate, ComboEndsOrdersAndState) {
    // Type 5 starts a new combo. Objects 1 and 2 share a start time.
    auto judge = judge_for(map_text("0,0,1000,1,0\n10,10,2000,5,0\n20,20,2000,1,0\n0,0,3000,12,0,4000\n"
                                    "100,100,5000,6,0,L|300:100,1,200"));
    // The spinner (type 12) also carries the new-combo bit.
    EXPECT_EQ(judge.combo_end, (std::vector<bool>{true, false, true, true, false}));
    EXPECT_EQ(judge.order_asc, (std::vector<std::size_t>{0, 1, 2, 3, 4}));
    // Ties are reversed too: 2 comes before 1, where a stable descending sort would keep 1 first.
    EXPECT_EQ(judge.order_desc, (std::vector<std::size_t>{4, 3, 2, 1, 0}));
    EXPECT_TRUE(judge.states[3].spinner.has_value());
    EXPECT_FALSE(judge.states[0].spinner.has_value());
    EXPECT_TRUE(judge.states[0].part_order.empty());
    const auto& slider = judge.states[4];
    EXPECT_EQ(slider.part_results.size(), judge.objects[4].slider()->nested.size());
    EXPECT_EQ(slider.head_key, no_key);
    EXPECT_EQ(judge.cursor, (Cursor{256.0f, 192.0f}));
}

TEST(JudgeCreate, EqualTimesOrderByIndex) {
    auto judge = judge_for(map_text("0,0,1000,1,0\n10,10,1000,1,0\n20,20,500,1,0"));
    // The reader sorts by start time (stably): 500, 1000, 1000.
    EXPECT_EQ(judge.order_asc, (std::vector<std::size_t>{0, 1, 2}));
    EXPECT_EQ(judge.order_desc, (std::vector<std::size_t>{2, 1, 0}));
}

TEST(JudgeCreate, PartOrderTicksRepeatsTailHead) {
    // 560 px over two spans with ticks every 140 px: head, t, t, t, repeat, t, t, t, tail.
    auto judge = judge_for(map_text("0,0,0,2,0,L|560:0,2,560"));
    // Each 560 px span has ticks at 140, 280 and 420 px; 560 is the span's own end and gets none,
    // which leaves six in all.
    const auto& nested = judge.objects[0].slider()->nested;
    const auto& order = judge.states[0].part_order;
    ASSERT_EQ(order.size(), nested.size());
    std::vector<tarnwick::SliderEventKind> kinds;
    for (auto i : order) kinds.push_back(nested[i].kind);
    using K = tarnwick::SliderEventKind;
    EXPECT_EQ(kinds, (std::vector<K>{K::Tick, K::Tick, K::Tick, K::Tick, K::Tick, K::Tick, K::Repeat, K::Tail,
                                     K::Head}));
    // part_order holds indices into nested, where the head comes first, so the last entry must be
    // 0.
    EXPECT_EQ(order.back(), 0u);
}

TEST(JudgeCreate, EmptyMapAndNanTimes) {
    auto empty = judge_for(map_text("", "OverallDifficulty:10"));
    EXPECT_TRUE(empty.objects.empty());
    EXPECT_EQ(empty.great_window, 19.5);

    auto map = pellory::testing::processed(map_text("0,0,1000,1,0"));
    // The NaN is planted after parsing and processing, so that Judge::create is what has to refuse
    // it.
    map.hit_objects[0].start_time = std::nan("");
    auto refused = Judge::create(std::move(map), tarnwick::check_replay_mods(0));
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().message().find("not a number"), std::string::npos);
}

TEST(Labels, PartsAndSpinnerTicks) {
    using K = tarnwick::SliderEventKind;
    EXPECT_EQ(part_label(K::Tick, 3), "tick3");
    EXPECT_EQ(part_label(K::Repeat, 12), "repeat12");
    EXPECT_EQ(part_label(K::Head, 0), "head");
    EXPECT_EQ(part_label(K::Tail, 9), "tail");
    // spins_required 3: ticks 0..4 small bonus, 5 and 6 large.
    EXPECT_EQ(spinner_tick_best(4, 3), HitResult::SmallBonus);
    // The first large bonus is tick spins_required + 2, here 3 + 2 = 5.
    EXPECT_EQ(spinner_tick_best(5, 3), HitResult::LargeBonus);
    EXPECT_EQ(name(HitResult::SliderTailHit), "SliderTailHit");
    EXPECT_EQ(name(HitResult::None), "None");
}

} // namespace
