/*
 * Checks how a list of judgement events becomes a performance timeline, and that its end agrees
 * exactly with rating the whole map at once. Most tests build events from a sample map with
 * autoplay, then pass them with a GradualPerformance of the same map to live_performance. Objects
 * count in map order, each only when its own events and those of the objects before it are in,
 * which decides the time and number of points. live_performance runs the GradualPerformance to its
 * end, so each run needs a new one. The last test sends the same events through rate_play, which
 * gives difficulty, perfect play, timeline and curves together.
 */
#include "quillon/pp/live.hpp"
#include "quillon/pp/play_rating.hpp"
#include "quillon/tests/pp_sample_map.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace quillon::pp {
namespace {

using testing::sample_map;

constexpr std::uint8_t great = 5, ok = 3, miss = 1, large_tick_hit = 8, slider_tail_hit = 11, ignore_hit = 15;

// The judgements of an automatic play, object by object, labels kept alive by `labels`.
std::vector<LiveEvent> autoplay(const DifficultyInput& map, std::vector<std::string>& labels) {
    // The events hold views of these strings, and a growing vector would move them and leave the
    // views dangling. The sample map needs 20 labels, its ticks and repeats, and the largest map
    // here ten times that, so 4096 is never reached.
    labels.reserve(4096);
    std::vector<LiveEvent> events;
    std::uint32_t combo = 0;
    for (std::size_t i = 0; i < map.objects.size(); ++i) {
        const ObjectInput& o = map.objects[i];
        switch (o.kind) {
        case ObjectKind::Circle: events.push_back({"circle", o.start_time, i, ++combo, great}); break;
        case ObjectKind::Spinner:
            events.push_back({"spinner", o.end_time, i, ++combo, great});
            // Repeats the current combo with result 0: an extra event on the same object that adds
            // no combo.
            events.push_back({"smax", o.end_time, i, combo, 0});
            break;
        case ObjectKind::Slider: {
            // Counts every nested part, the head included, so the first tick after the head is
            // "tick2".
            int part = 0;
            for (const auto& n : o.slider.nested) {
                ++part;
                switch (n.kind) {
                case NestedKind::Head: events.push_back({"head", n.time, i, ++combo, great}); break;
                case NestedKind::Tail: events.push_back({"tail", n.time, i, ++combo, slider_tail_hit}); break;
                default:
                    labels.push_back((n.kind == NestedKind::Tick ? "tick" : "repeat") + std::to_string(part));
                    events.push_back({labels.back(), n.time, i, ++combo, large_tick_hit});
                    events.push_back({"stick", n.time, i, combo, 0});
                }
            }
            // Closes the slider without adding combo, which its head, ticks, repeats and tail have
            // already done.
            events.push_back({"slider", o.end_time, i, combo, ignore_hit});
        }
        }
    }
    return events;
}

void expect_times_rise(const LivePerformance& live) {
    for (std::size_t i = 1; i < live.timeline.size(); ++i)
        EXPECT_GE(live.timeline[i].first, live.timeline[i - 1].first) << i;
}

TEST(PpLive, AutoplayEndsAtThePerfectPlay) {
    for (std::uint32_t mods : {0u, mod::hidden}) {
        const DifficultyInput map = sample_map(9, 8, 4, 1, mods);
        std::vector<std::string> labels;
        const auto events = autoplay(map, labels);
        GradualPerformance gradual(map);
        const LivePerformance live = live_performance(gradual, map.objects.size(), events);

        const PerformanceAttributes perfect = calculate_performance(calculate_difficulty(map));
        ASSERT_EQ(live.timeline.size(), map.objects.size());  // fewer than 1024 objects: one point each
        // Exact on purpose: the stepwise route and the direct one must give the same double.
        EXPECT_EQ(live.timeline.back().second, perfect.total);
        EXPECT_EQ(live.achieved.total, perfect.total);
        EXPECT_EQ(live.achieved.reading, perfect.reading);
        expect_times_rise(live);
        EXPECT_EQ(live.timeline.front().first, map.objects[0].start_time);
    }
}

TEST(PpLive, ALongSliderHoldsBackWhatFollowsIt) {
    // Circle, slider, circle: the last circle is judged before the slider ends.
    DifficultyInput map = sample_map();
    // Cuts the map to three objects; the middle one is then replaced by a slider.
    map.objects.resize(3);
    map.objects[1] = sample_map().objects[40 + 48];  // the first slider
    map.objects[1].start_time = 2000;
    // The map puts this circle at 4000 but its event comes at 2100, so the expected 2600 shows
    // that points take their times from the events.
    map.objects[2].start_time = map.objects[2].end_time = 4000;
    // The combo runs across objects in the order of judgement: head 2, circle 3, tick 4, tail 5.
    // Object 2 is judged while object 1 still lacks its tick and tail.
    const std::vector<LiveEvent> events = {
        {"circle", 1000, 0, 1, great}, {"head", 2000, 1, 2, great},  {"circle", 2100, 2, 3, ok},
        {"tick1", 2150, 1, 4, large_tick_hit}, {"tail", 2600, 1, 5, slider_tail_hit}, {"slider", 2600, 1, 5, ignore_hit},
    };
    GradualPerformance gradual(map);
    const LivePerformance live = live_performance(gradual, 3, events);
    ASSERT_EQ(live.timeline.size(), 3u);
    EXPECT_EQ(live.timeline[0].first, 1000);
    // The slider and the circle inside it complete together, at the slider's last event.
    EXPECT_EQ(live.timeline[1].first, 2600);
    EXPECT_EQ(live.timeline[2].first, 2600);
    // The first circle and the slider's head; the closing slider event is an ignore_hit and adds
    // no great.
    EXPECT_EQ(live.score.great, 2u);
    EXPECT_EQ(live.score.ok, 1u);
    EXPECT_EQ(live.score.large_tick_hits, 1u);
    EXPECT_EQ(live.score.slider_end_hits, 1u);
    // The highest combo carried by an event, here the tail's.
    EXPECT_EQ(live.score.max_combo, 5u);
}

TEST(PpLive, TimesNeverDecreaseAndLargeMapsStepInBatches) {
    // Two copies of the sample map back to back, repeated, for more than 1024 objects.
    DifficultyInput map = sample_map();
    const DifficultyInput one = sample_map();
    double shift = 0;
    for (int copy = 0; copy < 9; ++copy) {
        // Grows by one map length and a second of gap each time, so every copy starts after the
        // one before has ended.
        shift += one.objects.back().end_time + 1000;
        for (ObjectInput o : one.objects) {
            o.start_time += shift;
            o.end_time += shift;
            // autoplay takes the times of slider parts from here, so they have to move along with
            // the object's start and end.
            for (auto& n : o.slider.nested) n.time += shift;
            map.objects.push_back(std::move(o));
        }
    }
    std::vector<std::string> labels;
    std::vector<LiveEvent> events = autoplay(map, labels);
    // Judgements out of time order, and a miss.
    std::swap(events[3].time, events[10].time);
    events[20].result = miss;
    // Later events keep the combo they had, so the miss does not restart the count for them.
    events[20].combo = 0;
    const std::size_t n = map.objects.size();
    // The sample's 121 objects ten times over make 1210, past the 1024 up to which a timeline
    // steps singly even when many objects complete together.
    ASSERT_GT(n, 1024u);
    {
        GradualPerformance gradual(map);
        const LivePerformance live = live_performance(gradual, n, events);
        EXPECT_EQ(live.timeline.size(), n);  // objects completing one by one step one by one
        expect_times_rise(live);
        EXPECT_EQ(live.score.misses, 1u);
        EXPECT_LT(live.achieved.total, calculate_performance(calculate_difficulty(map)).total);
    }
    {
        // The first object judged last holds back all the others; they are then taken two at
        // a time (ceil(n / 1024)), every point at that last time.
        std::rotate(events.begin(), events.begin() + 1, events.end());
        // The rotated event is the first object's only one; this puts its time after all the
        // others as well as its place.
        events.back().time = 1e9;
        GradualPerformance gradual(map);
        const LivePerformance live = live_performance(gradual, n, events);
        // For 1210 objects the batch is ceil(1210 / 1024) = 2, which gives 605 points.
        EXPECT_EQ(live.timeline.size(), (n + 1) / 2);
        for (const auto& [time, pp] : live.timeline) EXPECT_EQ(time, 1e9);
    }
}

TEST(PpLive, NoEventsStillRatesTheWholeMapOnce) {
    const DifficultyInput map = sample_map();
    GradualPerformance gradual(map);
    // With no event to wait for, all objects are taken in one step, which gives a single point at
    // time 0 and still leaves the whole map rated.
    const LivePerformance live = live_performance(gradual, map.objects.size(), {});
    ASSERT_EQ(live.timeline.size(), 1u);
    EXPECT_EQ(live.timeline[0].first, 0.0);
    EXPECT_EQ(gradual.objects_done(), map.objects.size());
}

TEST(PpLive, OnePassRatesTheMapAndThePlay) {
    const DifficultyInput map = sample_map(9, 8, 4, 1.5, mod::double_time);
    std::vector<std::string> labels;
    const auto events = autoplay(map, labels);
    // One call must match what separate calculations of difficulty and perfect performance give.
    const PlayRating rating = rate_play(map, map.objects.size(), events);
    const DifficultyAttributes whole = calculate_difficulty(map);
    EXPECT_EQ(rating.difficulty.star_rating, whole.star_rating);
    EXPECT_EQ(rating.difficulty.aim_difficult_strain_count, whole.aim_difficult_strain_count);
    EXPECT_EQ(rating.perfect.total, calculate_performance(whole).total);
    EXPECT_EQ(rating.live.timeline.back().second, rating.perfect.total);

    ASSERT_EQ(rating.aim_curve.size(), map.objects.size() - 1);
    ASSERT_EQ(rating.speed_curve.size(), map.objects.size() - 1);
    ASSERT_EQ(rating.reading_curve.size(), map.objects.size() - 1);
    // Curve times are the beatmap's own, not divided by the clock rate of 1.5.
    EXPECT_EQ(rating.aim_curve[0].first, map.objects[1].start_time);
    // Point i carries strain i, which belongs to object i + 1.
    EXPECT_EQ(rating.speed_curve[5].second, rating.strains.speed[5]);

    DifficultyInput one = map;
    one.objects.resize(1);
    // Only the first object's event is passed, as the later ones name objects the shortened map no
    // longer has.
    const PlayRating single = rate_play(one, 1, std::span(events).first(1));
    EXPECT_TRUE(single.aim_curve.empty());
    EXPECT_TRUE(single.speed_curve.empty());
    EXPECT_TRUE(single.reading_curve.empty());
    EXPECT_EQ(single.live.timeline.size(), 1u);
}

} // namespace
} // namespace quillon::pp
