// The mixer heard through the unpaced null output: every block is mixed when the test says, so
// what it plays can be compared sample by sample.

#include "platform/audio/gain.hpp"
#include "platform/audio/tests/audio_fixtures.hpp"

#include <gtest/gtest.h>

namespace lumo::audio {
namespace {

using testing::block;
using testing::TestEngine;

// Two silent blocks go first, so the ramp must begin exactly at frame 2 * block. The right channel
// is the left one negated, which would show up swapped or merged channels.
TEST(Mixer, PlaysAMemorySoundAsItIsFromTheNextBlockOn) {
    TestEngine t;
    t.output->advance(2);
    auto ramp = std::make_shared<std::vector<float>>();
    for (int i = 0; i < 300; ++i) {
        ramp->push_back(static_cast<float>(i) / 300.0f);
        ramp->push_back(-static_cast<float>(i) / 300.0f);
    }
    const auto handle = t.engine->play(ramp, {});
    ASSERT_TRUE(handle);
    t.output->advance(2);
    const auto s = t.recording.samples();
    for (std::size_t i = 0; i < 300; ++i) {
        ASSERT_FLOAT_EQ(s[(2 * block + i) * 2], (*ramp)[i * 2]) << i;
        ASSERT_FLOAT_EQ(s[(2 * block + i) * 2 + 1], (*ramp)[i * 2 + 1]) << i;
    }
    // The ramp has 300 frames, so the frame at index 300 is the first after its end and must be
    // exactly silent.
    EXPECT_EQ(s[(2 * block + 300) * 2], 0.0f);
    EXPECT_TRUE(handle->stopped());
    EXPECT_EQ(t.engine->sound_count(), 0u);
}

TEST(Mixer, GainsAndPansScaleEachChannel) {
    struct Case {
        double volume;
        double pan;
        double left;
        double right;
    };
    const Case cases[] = {
        {1.0, 0.0, 1.0, 1.0},      {0.5, 0.0, 0.5, 0.5},   {0.0011, 0.0, 0.0011, 0.0011},
        {0.0, 0.0, 0.001, 0.001},  {1.0, -1.0, 1.0, 0.0},  {1.0, 1.0, 0.0, 1.0},
        {1.0, 0.5, 0.5, 1.0},      {0.5, -0.25, 0.5, 0.375},
    };
    for (const auto& c : cases) {
        TestEngine t;
        ASSERT_TRUE(t.engine->play(testing::constant(2 * block, 0.5f), {.gain_db = volume_to_db(c.volume), .pan = c.pan}));
        t.output->advance(1);
        const auto s = t.recording.samples();
        // Samples 100 and 101 are the left and right values of frame 50.
        EXPECT_NEAR(s[100], 0.5 * c.left, 1e-6) << c.volume << " " << c.pan;
        EXPECT_NEAR(s[101], 0.5 * c.right, 1e-6) << c.volume << " " << c.pan;
    }
}

TEST(Mixer, LoopsWithoutASeam) {
    TestEngine t;
    auto ramp = std::make_shared<std::vector<float>>();
    // The values run from 1/97 to 1, so a silent frame slipped in at the seam cannot match the
    // ramp. Starting at frame 10, the sound first wraps at output frame 87.
    for (int i = 0; i < 97; ++i) ramp->insert(ramp->end(), 2, static_cast<float>(i + 1) / 97.0f);
    const auto handle = t.engine->play(ramp, {.start_seconds = 10.0 / engine_rate, .loop = true});
    ASSERT_TRUE(handle);
    t.output->advance(3);
    const auto s = t.recording.samples();
    for (std::size_t i = 0; i < 3 * block; ++i) ASSERT_FLOAT_EQ(s[i * 2], (*ramp)[((i + 10) % 97) * 2]) << i;
    // The position wraps with the sound instead of counting the loops played.
    EXPECT_NEAR(handle->position() * engine_rate, static_cast<double>((3 * block + 10) % 97), 1.0);
    EXPECT_FALSE(handle->stopped());
}

TEST(Mixer, RateOneAndAHalfPlaysOneSecondInTwoThirds) {
    TestEngine t;
    ASSERT_TRUE(t.engine->play(testing::constant(engine_rate, 0.5f), {.rate = 1.5}));
    t.output->advance(100);
    const auto s = t.recording.samples();
    std::size_t loud = 0;
    // Half the sound's level is the threshold; at rate 1.5 the 44100 frames should leave 44100 /
    // 1.5 = 29400 loud ones, give or take two.
    for (std::size_t i = 0; i * 2 < s.size(); ++i) loud += s[i * 2] > 0.25f;
    EXPECT_NEAR(static_cast<double>(loud) / engine_rate, 1.0 / 1.5, 2.0 / engine_rate);
}

TEST(Mixer, ResamplesASineToTheRateAsked) {
    TestEngine t;
    auto tone = std::make_shared<const std::vector<float>>(testing::sine(441, 1.0));
    ASSERT_TRUE(t.engine->play(tone, {.rate = 2.0}));
    t.output->advance(40);
    // 441 Hz twice as fast is 882 Hz: 88.2 rising zero crossings in 0.1 s.
    const auto s = testing::left(t.recording.samples(), 100, engine_rate / 10);
    int rising = 0;
    // Counting the rising crossings alone gives one per period.
    for (std::size_t i = 1; i < s.size(); ++i) rising += s[i - 1] < 0 && s[i] >= 0;
    EXPECT_NEAR(rising, 88, 1);
}

TEST(Mixer, PausesAndResumesWithTheirTransitions) {
    TestEngine t;
    const auto handle = t.engine->play(testing::constant(10 * engine_rate, 0.5f), {});
    ASSERT_TRUE(handle);
    t.output->advance(10);
    handle->pause(0.1);
    t.output->advance(20);
    // Read before the resume, so it shows what the pause held and not what plays afterwards.
    const double paused_at = handle->position();
    handle->resume(0.05);
    t.output->advance(10);
    const auto s = t.recording.samples();
    const auto at = [&](std::size_t frame) { return s[frame * 2]; };
    // Down over 4410 frames from block 10, silent, then up over 2205 frames from block 30.
    EXPECT_NEAR(at(10 * block), 0.5, 1e-3);
    EXPECT_NEAR(at(10 * block + 2205), 0.25, 1e-3);
    EXPECT_NEAR(at(10 * block + 4400), 0.0, 2e-3);
    // Exact zeros here and at the last frame before the resume: a paused sound adds nothing to the
    // mix, not merely a very quiet signal.
    EXPECT_EQ(at(10 * block + 4411), 0.0f);
    EXPECT_EQ(at(30 * block - 1), 0.0f);
    EXPECT_NEAR(at(30 * block + 1102), 0.25, 1e-3);
    EXPECT_NEAR(at(30 * block + 2300), 0.5, 1e-6);
    // The pause held the position: 10 blocks, the 4410-frame fade, and nothing more.
    EXPECT_NEAR(paused_at * engine_rate, 10 * block + 4410, 2);
    EXPECT_FALSE(handle->stopped());
}

TEST(Mixer, FadesInAndStopsWithATransition) {
    TestEngine t;
    const auto handle = t.engine->play(testing::constant(10 * engine_rate, 0.5f), {.fade_in_seconds = 0.02});
    ASSERT_TRUE(handle);
    t.output->advance(5);
    handle->stop(0.01);
    t.output->advance(3);
    const auto s = t.recording.samples();
    // The 0.02 s fade lasts 882 frames, so frame 441 is at half gain: 0.5 * 0.5 = 0.25. The stop
    // fade below lasts 441 frames, which puts its half near frame 220 of block 5.
    EXPECT_NEAR(s[441 * 2], 0.25, 1e-3);
    EXPECT_NEAR(s[900 * 2], 0.5, 1e-6);
    EXPECT_NEAR(s[(5 * block + 220) * 2], 0.25, 2e-3);
    EXPECT_EQ(s[(6 * block + 10) * 2], 0.0f);
    EXPECT_TRUE(handle->stopped());
    EXPECT_EQ(t.engine->sound_count(), 0u);
}

TEST(Mixer, RefusesThePlayBeyondTheCap) {
    TestEngine t;
    const auto sound = testing::constant(block, 0.001f);
    std::vector<SoundHandle> handles;
    // No block is mixed while the plays are made, so the cap has to count sounds the mixer has not
    // yet played. They loop so that none of them frees its place by ending.
    for (std::size_t i = 0; i < max_sounds; ++i) {
        auto h = t.engine->play(sound, {.loop = true});
        ASSERT_TRUE(h) << i;
        handles.push_back(*h);
    }
    EXPECT_FALSE(t.engine->play(sound, {}));
    t.output->advance(1);
    handles.front().stop(0);
    // The stop is a command to the mixer, so a block is mixed to carry it out before the place is
    // expected back.
    t.output->advance(1);
    EXPECT_TRUE(t.engine->play(sound, {}));
}

TEST(Mixer, ChangesGainRateAndPanOverTheirTransitions) {
    TestEngine t;
    const auto handle = t.engine->play(testing::constant(10 * engine_rate, 0.5f), {});
    ASSERT_TRUE(handle);
    t.output->advance(1);
    handle->set_gain(volume_to_db(0.5), 0.01);
    handle->set_pan(1.0, 0);
    handle->set_rate(2.0, 0.01);
    const double before = handle->position();
    t.output->advance(2);
    const auto s = t.recording.samples();
    // The gain moves evenly in amplitude, not in decibels: halfway from 1 to 0.5 it is 0.75, and
    // 0.5 * 0.75 = 0.375, where an even move in decibels would give about 0.354. The right channel
    // is read because the pan silences the left at once.
    EXPECT_NEAR(s[(block + 220) * 2 + 1], 0.375, 2e-3);
    EXPECT_NEAR(s[(2 * block + 10) * 2 + 1], 0.25, 1e-6);
    EXPECT_EQ(s[(2 * block + 10) * 2], 0.0f);
    // One block at a rate rising from 1 to 2, then one at 2.
    EXPECT_NEAR((handle->position() - before) * engine_rate, 1.5 * block + 2 * block, 4);
}

} // namespace
} // namespace lumo::audio
