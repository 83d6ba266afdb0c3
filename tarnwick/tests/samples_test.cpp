#include "tarnwick/samples.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using tarnwick::HitSample;
using tarnwick::SamplePoint;
using tarnwick::SampleSet;

constexpr std::uint8_t none = tarnwick::inherit_set;
constexpr auto normal = static_cast<std::uint8_t>(SampleSet::Normal);
constexpr auto soft = static_cast<std::uint8_t>(SampleSet::Soft);
constexpr auto drum = static_cast<std::uint8_t>(SampleSet::Drum);

HitSample sample(std::uint8_t normal_set, std::uint8_t addition_set, int index = 0, int volume = 0,
                 std::optional<std::string> file = std::nullopt) {
    return {std::move(file), index, volume, normal_set, addition_set};
}

TEST(ResolveHitSamples, SamplePointsFromTimingLines) {
    struct Case {
        const char* general;
        const char* timing;
        SamplePoint expected;
    };
    const Case cases[] = {
        {"", "1000,500", {1000, 0, 100, SampleSet::Normal}},
        {"SampleVolume: 150\n", "1000,500", {1000, 0, 100, SampleSet::Normal}},
        {"SampleVolume: 40\n", "1000,500,4,2,7", {1000, 7, 40, SampleSet::Soft}},
        {"", "1000,500,4,3,1,150", {1000, 1, 100, SampleSet::Drum}},
        {"", "1000,500,4,1,-3,-5", {1000, 0, 0, SampleSet::Normal}},
        {"SampleSet: SOFT\n", "1000,500,4,0,0,", {1000, 0, 100, SampleSet::Soft}},
        {"SampleSet: Drum\n", "1000,500,4,4,x,x", {1000, 0, 100, SampleSet::Drum}},
        {"SampleSet: None\n", "1000,500", {1000, 0, 100, SampleSet::Normal}},
        {"SampleVolume: loud\n", "1000,500", {1000, 0, 100, SampleSet::Normal}},
    };
    for (const auto& c : cases) {
        const std::string text = std::string("[General]\n") + c.general + "[TimingPoints]\n" + c.timing + "\n";
        const auto r = tarnwick::resolve_hit_samples(text);
        ASSERT_EQ(r.sample_points.size(), 1u) << c.timing;
        EXPECT_EQ(r.sample_points[0], c.expected) << c.general << c.timing;
    }

    const auto r = tarnwick::resolve_hit_samples("[TimingPoints]\n"
                                                 "1000,500,4,1,0,50\n"
                                                 "1000,-100,4,2,0,60\n"
                                                 "//2000,500\n"
                                                 "x,500\n"
                                                 "500,500,4,3,0,70\n");
    EXPECT_EQ(r.sample_points, (std::vector<SamplePoint>{{1000, 0, 60, SampleSet::Soft}, {500, 0, 70, SampleSet::Drum}}));
}

TEST(ParseHitSample, Fields) {
    struct Case {
        const char* field;
        bool banks_only;
        HitSample expected;
    };
    const Case cases[] = {
        {"2:0:0:0:", false, sample(soft, soft)},
        {"0:0:0:70:hit.wav", false, sample(none, none, 0, 70, "hit.wav")},
        {"1:3:5:80: x.ogg ", false, sample(normal, drum, 5, 80, "x.ogg")},
        {"3", false, sample(drum, drum)},
        {"9:2:-4:-1", false, sample(none, soft)},
        {"2:3:5:80:x.wav", true, sample(soft, drum)},
        {"", false, sample(none, none)},
    };
    for (const auto& c : cases) {
        HitSample s;
        tarnwick::parse_hit_sample(c.field, s, c.banks_only);
        EXPECT_EQ(s, c.expected) << c.field;
    }
}

TEST(ResolveHitSamples, ObjectsAndSliderNodes) {
    const auto r = tarnwick::resolve_hit_samples(
        "[HitObjects]\n"
        "0,0,300,1,2,0:0:0:70:hit.wav\n"
        "0,0,100,2,4,L|1:1,2,10,2|0|8,1:0|2:3|0:0,2:1:4:50:x.wav\n"
        "0,0,200,2,6,L|1:1,2,10,,1:0\n"
        "0,0,400,8,8,350,3:0:0:0:\n"
        "0,0,500,1\n"
        "0,0,600,1,4//comment\n"
        "0,0,700,16,2\n"
        "0,0,800,2,0,L|1:1,x\n");
    ASSERT_EQ(r.hit_samples.size(), 6u);
    const auto& slider = r.hit_samples[0];
    EXPECT_EQ(slider.start_time, 100);
    EXPECT_EQ(slider.slides, 2u);
    EXPECT_EQ(slider.hitsound, 4);
    EXPECT_EQ(slider.sample, sample(soft, normal));
    EXPECT_EQ(slider.node_sounds, (std::vector<std::uint8_t>{2, 0, 8}));
    EXPECT_EQ(slider.node_samples, (std::vector<HitSample>{sample(normal, normal), sample(soft, drum), sample(none, none)}));

    const auto& partial = r.hit_samples[1];
    // An empty edge-sound field is one empty piece: the head's sound becomes 0.
    EXPECT_EQ(partial.node_sounds, (std::vector<std::uint8_t>{0, 6, 6}));
    EXPECT_EQ(partial.node_samples, (std::vector<HitSample>{sample(normal, normal), sample(none, none), sample(none, none)}));

    const auto& circle = r.hit_samples[2];
    EXPECT_EQ(circle.start_time, 300);
    EXPECT_EQ(circle.end_time, 300);
    EXPECT_EQ(circle.sample, sample(none, none, 0, 70, "hit.wav"));
    EXPECT_TRUE(circle.node_samples.empty() && circle.node_sounds.empty());
    EXPECT_EQ(circle.slides, 0u);

    const auto& spinner = r.hit_samples[3];
    EXPECT_EQ(spinner.end_time, 400);  // an end before the start gives the start
    EXPECT_EQ(spinner.sample, sample(drum, drum));

    EXPECT_EQ(r.hit_samples[4].hitsound, 0);  // the comment spoils the number
    EXPECT_EQ(r.hit_samples[5].slides, 1u);   // unreadable slides
    EXPECT_EQ(r.hit_samples[5].node_sounds.size(), 2u);
}

TEST(ResolveHitSamples, HugeSlideCountsDoNotSizeNodeLists) {
    // A count the reader could not read as a 32-bit signed number yields one slide there.
    const auto r = tarnwick::resolve_hit_samples("[HitObjects]\n0,0,0,2,0,L|1:1,4294967295,10\n"
                                                 "0,0,1,2,0,L|1:1,9000,10\n");
    ASSERT_EQ(r.hit_samples.size(), 2u);
    EXPECT_EQ(r.hit_samples[0].slides, 1u);
    EXPECT_EQ(r.hit_samples[0].node_samples.size(), 2u);
    EXPECT_EQ(r.hit_samples[1].slides, 9000u);
    EXPECT_EQ(r.hit_samples[1].node_sounds.size(), 9001u);
}

} // namespace
