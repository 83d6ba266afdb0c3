// Performance points of a judged automatic play, from the .osu text as the game model asks.

#include "quillon/pp/compute.hpp"
#include "quillon/tests/game_support.hpp"
#include "tools/testing/fixtures.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace quillon::pp {
namespace {

using pellory::HitResult;
using quillon::testing::beatmaps;
using quillon::testing::map_text;

// The automatic play of `text`, judged; every map these tests use can be played.
pellory::Judge judged(const std::string& text, tarnwick::Mods mods = 0) {
    // A gtest ASSERT cannot be used in a function that returns a value, so a refused play throws,
    // which fails the calling test.
    auto judge = quillon::testing::judged_autoplay(text, mods);
    if (!judge) throw std::runtime_error("the automatic play was refused");
    return std::move(*judge);
}

// Equal neighbours pass, since objects that complete together share a time. A NaN beside another
// point fails, because comparisons with it are false.
void expect_times_rise(const PlayPerformance& pp) {
    for (std::size_t i = 1; i < pp.pp_timeline.size(); ++i)
        EXPECT_LE(pp.pp_timeline[i - 1].first, pp.pp_timeline[i].first) << "point " << i;
}

const std::string three_circles = "100,100,1000,1,0\n300,100,1500,1,0\n300,300,2000,1,0";

TEST(PpCompute, MapsTheCalculatorCannotReadOrRefusesGiveNothing) {
    const pellory::Judge judge = judged(map_text(three_circles));
    // The same judge gives a result with readable text, so the refusals below come from the text
    // alone.
    ASSERT_TRUE(compute(map_text(three_circles), 0, judge));
    // The first text has a hit object cut off after its position; the other two are whole but set
    // a Mode other than 0.
    for (const char* text : {
             "osu file format v14\n\n[HitObjects]\n64,192\n",
             "osu file format v14\n\n[General]\nMode: 3\n\n[HitObjects]\n64,192,1000,1,0\n",
             "osu file format v14\n\n[General]\nMode: 1\n\n[HitObjects]\n64,192,1000,1,0\n",
         }) {
        EXPECT_FALSE(compute(text, 0, judge)) << text;
    }
}

TEST(PpCompute, AnAllGreatAutoplayScoresThePerfectPlay) {
    for (const char* name : {"diffcalc-test.osu", "801165.osu", "zero-length-sliders.osu", "1124896.osu", "2593923.osu"}) {
        const auto path = lumo::testing::fixture(beatmaps + name);
        LUMO_REQUIRE_FIXTURE(path);
        const std::string text = lumo::testing::read_file(path);
        for (tarnwick::Mods mods : {0u, 16u, 64u, 8u | 64u}) {
            SCOPED_TRACE(std::string(name) + " mods " + std::to_string(mods));
            const pellory::Judge judge = judged(text, mods);
            // The comparison with the perfect play means something only if the automatic play
            // really was perfect, so these stop the test before a judging error can look like a
            // performance error.
            ASSERT_EQ(judge.score.accuracy(), 1.0);
            ASSERT_EQ(judge.score.max_combo, judge.score.max_possible_combo);

            const auto pp = compute(text, mods, judge);
            ASSERT_TRUE(pp);
            EXPECT_GT(pp->star_rating, 0.0);
            EXPECT_GT(pp->perfect_pp, 0.0);
            ASSERT_FALSE(pp->pp_timeline.empty());
            EXPECT_EQ(pp->final_pp, pp->pp_timeline.back().second);
            // Compared exactly: stepping through the play has to end on the same double as rating
            // a perfect score.
            EXPECT_EQ(pp->final_pp, pp->perfect_pp);
            // Values 0 to 5 belong to the play and 6 to 11 to the perfect play, in the same order,
            // with the total first.
            for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(pp->summary[i], pp->summary[6 + i]) << "value " << i;
            EXPECT_EQ(pp->summary[6], pp->perfect_pp);
            expect_times_rise(*pp);
            // One point per object, from the first judgement on.
            EXPECT_EQ(pp->pp_timeline.size(), judge.objects.size());
            // Strain is measured from one object to the next, so the first object has none and the
            // curve starts at the second.
            ASSERT_EQ(pp->aim_curve.size(), judge.objects.size() - 1);
            EXPECT_EQ(pp->aim_curve.front().first, judge.objects[1].start_time);
        }
    }
}

TEST(PpCompute, TimelineTimesNeverDecreaseWhenJudgementsComeOutOfOrder) {
    const auto path = lumo::testing::fixture(beatmaps + "diffcalc-test.osu");
    LUMO_REQUIRE_FIXTURE(path);
    const std::string text = lumo::testing::read_file(path);
    pellory::Judge judge = judged(text);
    // The changes below reach up to event 40.
    ASSERT_GT(judge.events.size(), 40u);
    // Late judgements of early objects, and one whose time is not a number.
    std::swap(judge.events[2].time, judge.events[30].time);
    std::swap(judge.events[10].time, judge.events[40].time);
    // A NaN compares false with everything, so it would break the order of the timeline if it were
    // taken over as a point's time.
    judge.events[20].time = std::nan("");
    const auto pp = compute(text, 0, judge);
    ASSERT_TRUE(pp);
    expect_times_rise(*pp);
    // Disturbed times may move points but not add or drop any.
    EXPECT_EQ(pp->pp_timeline.size(), judge.objects.size());
    for (const auto& [time, value] : pp->pp_timeline) EXPECT_FALSE(std::isnan(time));
}

TEST(PpCompute, OneObjectHasNoCurves) {
    const std::string text = map_text("256,192,1000,1,0");
    const auto pp = compute(text, 0, judged(text));
    ASSERT_TRUE(pp);
    EXPECT_TRUE(pp->aim_curve.empty());
    EXPECT_TRUE(pp->speed_curve.empty());
    EXPECT_TRUE(pp->reading_curve.empty());
    ASSERT_EQ(pp->pp_timeline.size(), 1u);
    EXPECT_EQ(pp->final_pp, pp->perfect_pp);
    // With no strain the rating is the floor of the curve: cbrt(1.14) * 0.0265 * 5 = 0.1384.
    EXPECT_NEAR(pp->star_rating, 0.1384, 1e-4);
}

TEST(PpCompute, ALongSliderHoldsBackTheCirclesInsideIt) {
    // A circle, a slider running from 1000 to 3500 over five spans, three circles while it runs
    // and one after it.
    const std::string text = map_text("50,50,500,1,0\n100,100,1000,2,0,L|240:100,5,140\n"
                                      "300,300,1500,1,0\n400,300,2000,1,0\n300,200,2500,1,0\n100,300,4500,1,0");
    const pellory::Judge judge = judged(text);
    ASSERT_EQ(judge.objects.size(), 6u);
    // Both start below any time in this map, so the first matching event replaces them.
    double slider_done = -1;
    double inner_judged = -1;
    for (const auto& e : judge.events) {
        // These labels are kept out of both maxima, so slider_done is the time of the last of the
        // slider's other events.
        if (e.label == "smax" || e.label == "stick") continue;
        if (e.object == 1) slider_done = std::max(slider_done, e.time);
        if (e.object >= 2 && e.object <= 4) inner_judged = std::max(inner_judged, e.time);
    }
    // Without this order nothing would be held back and the checks on points 1 to 4 would prove
    // nothing.
    ASSERT_LT(inner_judged, slider_done);

    const auto pp = compute(text, 0, judge);
    ASSERT_TRUE(pp);
    ASSERT_EQ(pp->pp_timeline.size(), 6u);
    // The circle at 500 is judged before the slider starts at 1000, so it gets its point without
    // waiting.
    EXPECT_LT(pp->pp_timeline[0].first, 1000);
    // The slider and the three circles inside it count only once the slider is done, one point
    // each, all at that time.
    for (std::size_t i = 1; i <= 4; ++i) EXPECT_EQ(pp->pp_timeline[i].first, slider_done) << "point " << i;
    // The circle at 4500 is judged after the slider ends at 3500, so its point has a time of its
    // own.
    EXPECT_GT(pp->pp_timeline[5].first, slider_done);
    expect_times_rise(*pp);
}

} // namespace
} // namespace quillon::pp
