#include "tarnwick/beatmap.hpp"
#include "tarnwick/mod_difficulty.hpp"
#include "tarnwick/process.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using tarnwick::SliderEventKind;

// A small map: the caller gives the timing and hit-object lines.
std::string map_text(const std::string& timing, const std::string& objects, int version = 14,
                     const std::string& difficulty = "SliderMultiplier:1.4\nSliderTickRate:1\n") {
    return "osu file format v" + std::to_string(version) + "\n[General]\nMode: 0\n[Difficulty]\n" + difficulty +
           "[TimingPoints]\n" + timing + "\n[HitObjects]\n" + objects + "\n";
}

tarnwick::ProcessedBeatmap process(const std::string& text, bool flip = false) {
    auto beatmap = tarnwick::parse_beatmap(text);
    EXPECT_TRUE(beatmap) << beatmap.error().message();
    auto processed = tarnwick::process_beatmap(*beatmap, beatmap->difficulty, flip);
    EXPECT_TRUE(processed) << processed.error().message();
    return std::move(*processed);
}

TEST(DifficultyValues, PreemptAndScale) {
    struct { float ar; double preempt; } preempts[] = {
        {9.0f, 600}, {10.0f, 450}, {0.0f, 1800}, {9.5f, 525}, {9.3f, 554}, {5.0f, 1200}, {3.0f, 1440},
    };
    for (const auto& c : preempts) EXPECT_EQ(tarnwick::preempt_for(c.ar), c.preempt) << c.ar;
    // An approach rate that is not a number falls to the middle case.
    EXPECT_EQ(tarnwick::preempt_for(std::numeric_limits<float>::quiet_NaN()), 1200.0);

    EXPECT_FLOAT_EQ(tarnwick::scale_for(4.0f), 0.57023364f);
    EXPECT_FLOAT_EQ(64.0f * tarnwick::scale_for(4.0f), 36.494953f);
    EXPECT_FLOAT_EQ(tarnwick::scale_for(5.0f), 0.500205f);
    EXPECT_FLOAT_EQ(64.0f * tarnwick::scale_for(5.0f), 32.01312f);
}

TEST(SliderProcessing, VelocityDurationAndTicks) {
    // 1.4 multiplier, 500 ms beats, length 140: 0.28 px/ms, one 500 ms span, and the only tick
    // candidate (at 140) is not below the end less 10 ms of travel.
    auto map = process(map_text("0,500,4,2,0,100,1,0", "100,100,1000,2,0,L|240:100,1,140"));
    const auto& object = map.hit_objects.at(0);
    const auto* slider = object.slider();
    ASSERT_NE(slider, nullptr);
    EXPECT_DOUBLE_EQ(slider->velocity, 0.28);
    EXPECT_DOUBLE_EQ(slider->span_duration, 500.0);
    EXPECT_DOUBLE_EQ(object.end_time, 1500.0);
    ASSERT_EQ(slider->nested.size(), 2u);
    EXPECT_EQ(slider->nested[0].kind, SliderEventKind::Head);
    EXPECT_EQ(slider->nested[1].kind, SliderEventKind::Tail);
    EXPECT_FLOAT_EQ(object.end_position.x, 240.0f);
}

TEST(SliderProcessing, RepeatsAndReversedTicks) {
    // Tick rate 2 on a 280 px slider with two repeats: ticks every 70 px on each span.
    auto map = process(map_text("0,500,4,2,0,100,1,0", "0,0,0,2,0,L|280:0,3,280", 14,
                                "SliderMultiplier:1.4\nSliderTickRate:2\n"));
    const auto& object = map.hit_objects.at(0);
    const auto* slider = object.slider();
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->span_count, 3u);
    std::vector<SliderEventKind> kinds;
    for (const auto& e : slider->nested) kinds.push_back(e.kind);
    using K = SliderEventKind;
    const std::vector<K> expected{K::Head, K::Tick, K::Tick, K::Tick, K::Repeat, K::Tick, K::Tick, K::Tick,
                                  K::Repeat, K::Tick, K::Tick, K::Tick, K::Tail};
    EXPECT_EQ(kinds, expected);
    for (std::size_t i = 1; i < slider->nested.size(); ++i) {
        EXPECT_LE(slider->nested[i - 1].time, slider->nested[i].time);
    }
    // The second span runs backwards: its first tick is the one nearest the far end.
    EXPECT_DOUBLE_EQ(slider->nested[5].path_progress, 0.75);
    EXPECT_DOUBLE_EQ(slider->nested[4].path_progress, 1.0);
    EXPECT_DOUBLE_EQ(slider->nested[8].path_progress, 0.0);
    // An odd span count ends at the far end.
    EXPECT_FLOAT_EQ(object.end_position.x, 280.0f);
}

TEST(SliderProcessing, TimingLookupsAndTickSwitch) {
    struct Case {
        std::string timing;
        double expected_span;  // ms
        bool ticks;
    };
    // 280 px at 1.4: a span is four beats; one tick at 140 px when ticks are on.
    const Case cases[] = {
        // Before the first timing point: that point's beat length.
        {"2000,250,4,2,0,100,1,0", 500.0, true},
        // No timing points at all: 1000 ms beats.
        {"", 2000.0, true},
        // An inherited line whose beat length does not read turns ticks off.
        {"0,500,4,2,0,100,1,0\n0,abc,4,2,0,100,0,0", 1000.0, false},
    };
    for (const auto& c : cases) {
        auto map = process(map_text(c.timing, "0,0,1000,2,0,L|280:0,1,280"));
        const auto* slider = map.hit_objects.at(0).slider();
        ASSERT_NE(slider, nullptr);
        EXPECT_DOUBLE_EQ(slider->span_duration, c.expected_span) << c.timing;
        bool any_tick = false;
        for (const auto& e : slider->nested) any_tick |= e.kind == SliderEventKind::Tick;
        EXPECT_EQ(any_tick, c.ticks) << c.timing;
    }
}

TEST(SpinnerProcessing, SpinsAndTicks) {
    auto map = process(map_text("0,500,4,2,0,100,1,0", "100,100,1000,12,0,2000"));
    const auto& object = map.hit_objects.at(0);
    const auto* spinner = object.spinner();
    ASSERT_NE(spinner, nullptr);
    EXPECT_EQ(object.position, (tarnwick::Vec2{256.0f, 192.0f}));
    EXPECT_EQ(spinner->spins_required, 2);
    EXPECT_EQ(spinner->max_bonus_spins, 2);
    ASSERT_EQ(spinner->tick_times.size(), 6u);
    EXPECT_DOUBLE_EQ(spinner->tick_times.back(), 2000.0);
    EXPECT_NEAR(spinner->tick_times.front(), 1000.0 + 1000.0 / 6.0, 1e-4);

    // A spinner with no length needs no spins and still has its two ticks.
    auto empty = process(map_text("0,500,4,2,0,100,1,0", "0,0,1000,12,0,1000"));
    const auto* none = empty.hit_objects.at(0).spinner();
    EXPECT_EQ(none->spins_required, 0);
    EXPECT_EQ(none->max_bonus_spins, 0);
    EXPECT_EQ(none->tick_times.size(), 2u);
}

TEST(FlipVertically, MovesCirclesAndSlidersButNotSpinners) {
    auto map = process(map_text("0,500,4,2,0,100,1,0",
                                "10,100,0,1,0\n0,100,1000,2,0,L|0:200,1,100\n0,0,3000,12,0,4000"),
                       true);
    EXPECT_EQ(map.hit_objects[0].position.y, 284.0f);
    EXPECT_EQ(map.hit_objects[1].position.y, 284.0f);
    EXPECT_FLOAT_EQ(map.hit_objects[1].end_position.y, 184.0f);
    EXPECT_EQ(map.hit_objects[2].position, (tarnwick::Vec2{256.0f, 192.0f}));
}

TEST(Stacking, NewAndOldRules) {
    // Version 14: the earlier of two close circles is lifted.
    auto modern = process(map_text("0,500,4,2,0,100,1,0", "100,100,1000,1,0\n102,100,1100,1,0"));
    EXPECT_EQ(modern.hit_objects[0].stack_height, 1);
    EXPECT_EQ(modern.hit_objects[1].stack_height, 0);
    const auto offset = modern.hit_objects[0].stack_offset();
    EXPECT_FLOAT_EQ(offset.x, modern.hit_objects[0].scale * -6.4f);

    // Far apart in time: no stacking.
    auto apart = process(map_text("0,500,4,2,0,100,1,0", "100,100,1000,1,0\n100,100,9000,1,0"));
    EXPECT_EQ(apart.hit_objects[0].stack_height, 0);

    // Version 5: the earlier circle counts its followers instead.
    auto old = process(map_text("0,500,4,2,0,100,1,0", "100,100,1000,1,0\n100,100,1100,1,0\n100,100,1200,1,0", 5));
    EXPECT_EQ(old.hit_objects[0].stack_height, 2);

    // Circles on a slider's end are pushed the other way under the old rule.
    auto tail = process(map_text("0,500,4,2,0,100,1,0", "0,100,1000,2,0,L|100:100,1,100\n100,100,1700,1,0", 5));
    EXPECT_EQ(tail.hit_objects[1].stack_height, -1);
}

TEST(Combos, NumberingWithSpinnersAndOffsets) {
    // Type 5 = circle with a new combo; bits 4-6 skip colours (type 21 skips one more).
    auto map = process(map_text("0,500,4,2,0,100,1,0",
                                "0,0,0,12,0,500\n10,10,1000,1,0\n20,20,1500,1,0\n30,30,2000,21,0\n40,40,2500,12,0,3000"));
    const auto& o = map.hit_objects;
    EXPECT_EQ(o[0].combo_index, 0);
    EXPECT_EQ(o[1].combo_index, 1);  // after a spinner a new combo starts
    EXPECT_EQ(o[1].index_in_combo, 0);
    EXPECT_EQ(o[2].combo_index, 1);
    EXPECT_EQ(o[2].index_in_combo, 1);
    EXPECT_EQ(o[3].combo_index, 3);  // new combo skipping one colour
    EXPECT_EQ(o[4].combo_index, 3);  // a spinner never starts a combo
    EXPECT_EQ(o[4].index_in_combo, 1);
}

TEST(HostileInput, RefusedOrBoundedInsteadOfExploding) {
    // A tiny tick distance over a long slider with thousands of repeats.
    auto ticks = tarnwick::parse_beatmap(
        map_text("0,0.0001,4,2,0,100,1,0", "0,0,0,2,0,L|500:0,8000,50000", 14,
                 "SliderMultiplier:3.6\nSliderTickRate:8\n"));
    ASSERT_TRUE(ticks);
    auto refused = tarnwick::process_beatmap(*ticks, ticks->difficulty, false);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().message().find("too many"), std::string::npos);

    // A spinner lasting years.
    auto spinner = tarnwick::parse_beatmap(map_text("0,500,4,2,0,100,1,0", "0,0,0,12,0,1e15"));
    ASSERT_TRUE(spinner);
    EXPECT_FALSE(tarnwick::process_beatmap(*spinner, spinner->difficulty, false));

    // Beat lengths that are not numbers or are infinite end without ticks and without hanging.
    for (const char* beat : {"nan", "inf", "1e308", "-inf", "0"}) {
        auto map = tarnwick::parse_beatmap(map_text(std::string("0,") + beat + ",4,2,0,100,1,0",
                                                    "0,0,0,2,0,L|500:0,3,400"));
        ASSERT_TRUE(map) << beat;
        auto processed = tarnwick::process_beatmap(*map, map->difficulty, false);
        ASSERT_TRUE(processed) << beat;
        EXPECT_LT(processed->hit_objects[0].slider()->nested.size(), 100u) << beat;
    }
}

} // namespace

namespace {

TEST(ModDifficulty, HardRockCapsThenEasyHalves) {
    tarnwick::BeatmapDifficulty base;
    base.circle_size = 9.0f;
    base.approach_rate = 5.0f;
    base.hp_drain_rate = 8.0f;
    base.overall_difficulty = 3.0f;
    struct Case { tarnwick::Mods mods; float cs, ar, hp, od; };
    const Case cases[] = {
        {0, 9.0f, 5.0f, 8.0f, 3.0f},
        {tarnwick::mod::hard_rock, 10.0f, 7.0f, 10.0f, 3.0f * 1.4f},
        {tarnwick::mod::easy, 4.5f, 2.5f, 4.0f, 1.5f},
        {tarnwick::mod::hard_rock | tarnwick::mod::easy, 5.0f, 3.5f, 5.0f, 3.0f * 1.4f * 0.5f},
    };
    for (const auto& c : cases) {
        const auto d = tarnwick::apply_mod_difficulty(base, tarnwick::check_replay_mods(c.mods));
        EXPECT_EQ(d.circle_size, c.cs) << c.mods;
        EXPECT_EQ(d.approach_rate, c.ar) << c.mods;
        EXPECT_EQ(d.hp_drain_rate, c.hp) << c.mods;
        EXPECT_EQ(d.overall_difficulty, c.od) << c.mods;
        EXPECT_EQ(d.slider_multiplier, base.slider_multiplier);
    }
}

} // namespace
