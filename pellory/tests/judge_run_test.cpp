// Scripted replays against small maps: presses early and late, note lock, slider breaks and
// spinner spins.

#include "pellory/tests/support.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace pellory;
using pellory::testing::judge_for;
using pellory::testing::map_text;

// Frames: the cursor rests at (x, y) from `from`, with key presses given as (time, key1, key2)
// and released 20 ms later.
struct Press {
    double time;
    float x, y;
    bool key1 = true;
    bool key2 = false;
};

std::vector<ReplayFrame> frames_for(const std::vector<Press>& presses, double from = -2000.0) {
    std::vector<ReplayFrame> frames{{from, 256.0f, 192.0f, false, false, false}};
    for (const auto& p : presses) {
        frames.push_back({p.time - 1.0, p.x, p.y, false, false, false});
        frames.push_back({p.time, p.x, p.y, p.key1, p.key2, false});
        frames.push_back({p.time + 20.0, p.x, p.y, false, false, false});
    }
    return frames;
}

std::vector<std::pair<std::string, HitResult>> judgements(const Judge& judge) {
    std::vector<std::pair<std::string, HitResult>> out;
    for (const auto& e : judge.events) out.emplace_back(e.label + "@" + std::to_string(e.object), e.result);
    return out;
}

TEST(JudgeRun, PressTimingOnACircle) {
    struct Case { double early; HitResult expected; bool consumed; };
    const Case cases[] = {
        {30.0, HitResult::Great, true},
        {120.0, HitResult::Meh, true},
        {350.0, HitResult::Miss, true},
        {450.0, HitResult::Great, false},  // ignored: the circle is then missed late
    };
    for (const auto& c : cases) {
        auto judge = judge_for(map_text("100,100,1000,1,0"));
        ASSERT_TRUE(judge.run(frames_for({{1000.0 - c.early, 100.0f, 100.0f}})));
        ASSERT_EQ(judge.events.size(), 1u) << c.early;
        const auto& e = judge.events[0];
        if (c.consumed) {
            EXPECT_EQ(e.result, c.expected) << c.early;
            EXPECT_EQ(e.offset, -c.early);
        } else {
            EXPECT_EQ(e.result, HitResult::Miss) << c.early;
            EXPECT_GT(e.offset, judge.meh_window);
            EXPECT_LT(e.offset, judge.meh_window + 17.0);
        }
        EXPECT_EQ(judge.clicks.size(), 1u);
    }
}

TEST(JudgeRun, NoteLockRefusesTheLaterCircle) {
    // Two circles 300 ms apart, far from each other. Pressing the second one early (before the
    // first one's time) does nothing; at the first one's time the press hits the second and the
    // first is missed before it.
    const std::string map = map_text("100,100,1000,1,0\n400,300,1300,1,0");
    {
        auto judge = judge_for(map);
        ASSERT_TRUE(judge.run(frames_for({{950.0, 400.0f, 300.0f}, {1280.0, 400.0f, 300.0f}})));
        const auto j = judgements(judge);
        ASSERT_EQ(j.size(), 2u);
        EXPECT_EQ(j[0], std::make_pair(std::string("circle@0"), HitResult::Miss));
        EXPECT_EQ(j[1], std::make_pair(std::string("circle@1"), HitResult::Great));
        EXPECT_NEAR(judge.events[0].time, 1150.0, 1e-6);  // missed late, when its window passed
    }
    {
        auto judge = judge_for(map);
        ASSERT_TRUE(judge.run(frames_for({{1010.0, 400.0f, 300.0f}})));
        const auto j = judgements(judge);
        ASSERT_EQ(j.size(), 2u);
        // The press at 1010 passes note lock; the earlier circle is missed first.
        EXPECT_EQ(j[0], std::make_pair(std::string("circle@0"), HitResult::Miss));
        EXPECT_EQ(judge.events[0].time, 1010.0);
        EXPECT_EQ(j[1].second, HitResult::Miss);  // 290 ms early: a miss that consumes the circle
    }
}

TEST(JudgeRun, BothKeysInOneFrameHitTwoObjects) {
    auto judge = judge_for(map_text("100,100,1000,1,0\n100,100,1010,1,0"));
    ASSERT_TRUE(judge.run(frames_for({{1005.0, 100.0f, 100.0f, true, true}})));
    EXPECT_EQ(judge.clicks.size(), 2u);
    ASSERT_EQ(judge.events.size(), 2u);
    EXPECT_EQ(judge.events[0].result, HitResult::Great);
    EXPECT_EQ(judge.events[1].result, HitResult::Great);
}

TEST(JudgeRun, HeldKeyPressesOnce) {
    auto judge = judge_for(map_text("100,100,1000,1,0\n100,100,1200,1,0"));
    std::vector<ReplayFrame> frames{{-2000.0, 100.0f, 100.0f, false, false, false}};
    for (double t = 990.0; t < 1300.0; t += 10.0) frames.push_back({t, 100.0f, 100.0f, true, false, false});
    ASSERT_TRUE(judge.run(frames));
    EXPECT_EQ(judge.clicks.size(), 1u);
    ASSERT_EQ(judge.events.size(), 2u);
    EXPECT_EQ(judge.events[1].result, HitResult::Miss);
}

// A straight slider from (100,100) to (380,100), 1000 ms long, a tick in the middle.
const char* const kSlider = "100,100,1000,2,0,L|380:100,1,280";

std::vector<ReplayFrame> follow_slider(double until, double press_at = 1000.0) {
    std::vector<ReplayFrame> frames{{-2000.0, 100.0f, 100.0f, false, false, false}};
    for (double t = press_at; t <= 2100.0; t += 10.0) {
        const double u = std::clamp((t - 1000.0) / 1000.0, 0.0, 1.0);
        frames.push_back({t, static_cast<float>(100.0 + 280.0 * u), 100.0f, t <= until, false, false});
    }
    return frames;
}

TEST(JudgeRun, SliderFollowedAndBroken) {
    {
        auto judge = judge_for(map_text(kSlider));
        ASSERT_TRUE(judge.run(follow_slider(2100.0)));
        const auto j = judgements(judge);
        ASSERT_EQ(j.size(), 4u);
        EXPECT_EQ(j[0].second, HitResult::Great);          // head
        EXPECT_EQ(j[1].second, HitResult::LargeTickHit);   // tick
        EXPECT_EQ(j[2].second, HitResult::SliderTailHit);  // tail, 36 ms early
        EXPECT_EQ(j[3], std::make_pair(std::string("slider@0"), HitResult::IgnoreHit));
        EXPECT_EQ(judge.score.max_combo, judge.score.max_possible_combo);
    }
    {
        // Let go before the tick: the tick and tail are missed, the combo breaks.
        auto judge = judge_for(map_text(kSlider));
        ASSERT_TRUE(judge.run(follow_slider(1300.0)));
        const auto j = judgements(judge);
        ASSERT_EQ(j.size(), 4u);
        EXPECT_EQ(j[1].second, HitResult::LargeTickMiss);
        EXPECT_EQ(j[2].second, HitResult::IgnoreMiss);
        EXPECT_EQ(j[3].second, HitResult::IgnoreHit);  // the head was a hit
        EXPECT_EQ(judge.score.combo, 0u);
    }
}

TEST(JudgeRun, LateHeadCatchesUpPassedTicks) {
    // A shorter tick step: ticks at 70 px (250 ms) intervals; the head is pressed 80 ms late.
    auto judge = judge_for(map_text(kSlider, "SliderTickRate:4"));
    ASSERT_TRUE(judge.run(follow_slider(2100.0, 1080.0)));
    ASSERT_GE(judge.events.size(), 2u);
    EXPECT_EQ(judge.events[0].label, "head");
    EXPECT_EQ(judge.events[0].result, HitResult::Ok);
    EXPECT_EQ(judge.score.count_of(HitResult::LargeTickMiss), 0u);
}

TEST(JudgeRun, SpinnerSpinsAndMisses) {
    // A two-second spinner at OD 5: 3 spins required.
    const std::string map = map_text("256,192,1000,12,0,3000");
    {
        auto judge = judge_for(map);
        std::vector<ReplayFrame> frames{{-2000.0, 256.0f, 100.0f, false, false, false}};
        double theta = 0.0;
        for (double t = 1000.0; t <= 3100.0; t += 10.0) {
            frames.push_back({t, 256.0f + 50.0f * static_cast<float>(std::cos(theta)),
                              192.0f + 50.0f * static_cast<float>(std::sin(theta)), true, false, false});
            theta += 0.5;  // radians per 10 ms: about 8 turns a second
        }
        ASSERT_TRUE(judge.run(frames));
        EXPECT_EQ(judge.states[0].result, to_byte(HitResult::Great));
        EXPECT_GT(judge.score.bonus, 0.0);
        bool smax = false;
        for (const auto& e : judge.events) smax |= e.label == "smax";
        EXPECT_TRUE(smax);
    }
    {
        auto judge = judge_for(map);
        ASSERT_TRUE(judge.run(frames_for({})));
        const auto& spinner = *judge.objects[0].spinner();
        ASSERT_EQ(judge.events.size(), spinner.tick_times.size() + 1);
        for (std::size_t k = 0; k + 1 < judge.events.size(); ++k) {
            EXPECT_EQ(judge.events[k].result, HitResult::IgnoreMiss);
        }
        EXPECT_EQ(judge.events.back().result, HitResult::Miss);
        EXPECT_GE(judge.events.back().time, 3000.0);
    }
}

TEST(JudgeRun, GridAndSnapshots) {
    // Double Time: snapshots 25 ms apart; a slider stays listed until 400 ms after its end.
    auto judge = judge_for(map_text(kSlider), tarnwick::mod::double_time);
    ASSERT_TRUE(judge.run(follow_slider(2100.0)));
    ASSERT_GT(judge.snapshots.size(), 10u);
    EXPECT_NEAR(judge.snapshots[1].time - judge.snapshots[0].time, 25.0, 1e-9);
    bool listed_late = false, listed_after = false;
    for (const auto& s : judge.snapshots) {
        if (s.time > 2300.0 && s.time <= 2400.0) listed_late |= !s.sliders.empty();
        if (s.time > 2400.0) listed_after |= !s.sliders.empty();
    }
    EXPECT_TRUE(listed_late);
    EXPECT_FALSE(listed_after);
    // Before the first frame: the first frame's cursor, no keys.
    auto early = judge_for(map_text(kSlider));
    ASSERT_TRUE(early.run(follow_slider(2100.0)));
    EXPECT_FALSE(early.snapshots.front().key1);
}

TEST(JudgeRun, RefusesWhatItCannotPlay) {
    auto empty = judge_for(map_text(""));
    ASSERT_TRUE(empty.run({}));
    EXPECT_TRUE(empty.events.empty());
    EXPECT_TRUE(empty.snapshots.empty());
    EXPECT_TRUE(empty.health.checkpoints.empty());

    auto no_frames = judge_for(map_text("100,100,1000,1,0"));
    EXPECT_FALSE(no_frames.run({}));

    // A spinner that ends after a day, and a slider with a beat length of 1e308.
    for (const char* objects : {"256,192,1000,12,0,100000000", "100,100,1000,2,0,L|380:100,1,280"}) {
        const std::string timing = std::string(objects).find('L') != std::string::npos
                                       ? "0,1e308,4,2,0,100,1,0"
                                       : "0,500,4,2,0,100,1,0";
        auto judge = judge_for(map_text(objects, "", timing));
        auto run = judge.run(frames_for({{1000.0, 100.0f, 100.0f}}));
        ASSERT_FALSE(run) << objects;
        EXPECT_TRUE(judge.snapshots.empty());
    }
}

} // namespace
