// Sounds streamed from files: the decoder thread's chunks reach the mix unchanged, seeks land
// on the exact frame, other rates are resampled, and bad files are refused.

#include "platform/audio/tests/audio_fixtures.hpp"
#include "tools/testing/scoped_env.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace lumo::audio {
namespace {

using testing::block;
using testing::TestEngine;

// Mirrors what a sample goes through in a 16-bit WAV: scaled by 32767 and rounded on writing,
// divided by 32768 on reading. Full scale does not survive it: 1.0 becomes 32767 and comes back as
// 0.99997, so raw input values cannot serve as the expected ones.
std::vector<float> quantised(std::vector<float> values) {
    for (float& v : values) v = static_cast<float>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f)) / 32768.0f;
    return values;
}

// Mixes blocks once the decoder has had time to fill its ring, so none of them starve.
void settle_then_mix(TestEngine& t, std::size_t blocks) {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    t.output->advance(blocks);
}

TEST(Stream, PlaysTheFileFrameForFrameAndSeeksExactly) {
    lumo::testing::TempDir dir;
    std::vector<float> values;
    for (int i = 0; i < 3 * engine_rate; ++i) {
        // 37 and 91 share no factor with 1000, so each channel runs through 1000 different values
        // before repeating. Playback that is off by one frame, or has the channels swapped,
        // therefore fails the comparison.
        values.push_back(static_cast<float>((i * 37) % 1000) / 1000.0f - 0.5f);
        values.push_back(static_cast<float>((i * 91) % 1000) / 1000.0f - 0.5f);
    }
    testing::write_test_wav(dir.path() / "ramp.wav", values);
    const auto expected = quantised(values);

    TestEngine t;
    auto sound = StreamingSound::open(dir.path() / "ramp.wav");
    ASSERT_TRUE(sound) << sound.error().message();
    const auto handle = t.engine->play(std::move(*sound), {.start_seconds = 0.5});
    ASSERT_TRUE(handle);
    settle_then_mix(t, 10);
    auto s = t.recording.samples();
    const std::size_t from = engine_rate / 2;
    for (std::size_t i = 0; i < 10 * block; ++i) {
        ASSERT_FLOAT_EQ(s[i * 2], expected[(from + i) * 2]) << i;
        ASSERT_FLOAT_EQ(s[i * 2 + 1], expected[(from + i) * 2 + 1]) << i;
    }
    // Ten blocks move the position by 0.1 s, so a block lasts 10 ms.
    EXPECT_NEAR(handle->position(), 0.5 + 0.1, 1e-6);

    handle->seek(2.25);
    settle_then_mix(t, 5);
    s = t.recording.samples();
    // 2.25 s is frame 99225. The first block mixed after the seek must already start there, with
    // nothing left over from chunks decoded before it.
    const std::size_t to = engine_rate * 9 / 4;
    for (std::size_t i = 0; i < 5 * block; ++i) ASSERT_FLOAT_EQ(s[(10 * block + i) * 2], expected[(to + i) * 2]) << i;
    EXPECT_NEAR(handle->position(), 2.25 + 0.05, 1e-6);

    // The end of the file ends the sound.
    settle_then_mix(t, 100);
    // The position was 2.30 s of 3 s, so 100 blocks (1 s) run past the remaining 0.7 s.
    EXPECT_TRUE(handle->stopped());
    EXPECT_EQ(t.engine->sound_count(), 0u);
}

TEST(Stream, ResamplesAnotherRateToTheEngines) {
    lumo::testing::TempDir dir;
    testing::write_test_wav(dir.path() / "tone.wav", testing::sine(1000, 1.0, 0.5, 48000), 48000);
    TestEngine t;
    auto sound = StreamingSound::open(dir.path() / "tone.wav");
    ASSERT_TRUE(sound) << sound.error().message();
    ASSERT_TRUE(t.engine->play(std::move(*sound), {}));
    // 1.2 s is mixed for a 1 s tone, so that its end lies inside the recording.
    settle_then_mix(t, 120);
    const auto s = testing::left(t.recording.samples(), 0, 120 * block);
    std::size_t last_loud = 0;
    int rising = 0;
    for (std::size_t i = 1; i < s.size(); ++i) {
        if (std::abs(s[i]) > 0.05f) last_loud = i;
        rising += s[i - 1] < 0 && s[i] >= 0 && i < engine_rate / 2;
    }
    // Both checks depend on the rate conversion. 48000 frames played as they are at 44100 Hz would
    // last 1.088 s and sound at about 919 Hz, giving some 459 rising crossings in half a second
    // instead of 500.
    EXPECT_NEAR(static_cast<double>(last_loud) / engine_rate, 1.0, 0.002);
    EXPECT_NEAR(rising, 500, 1);
}

TEST(Stream, RefusesFilesWithoutAudio) {
    lumo::testing::TempDir dir;
    {
        // Each temporary stream closes at its semicolon, so the text is on disk, and the second
        // file exists with zero bytes, before anything is opened.
        std::ofstream(dir.path() / "text.mp3") << "not an audio file at all, just some words";
        std::ofstream(dir.path() / "empty.ogg");
    }
    for (const char* name : {"text.mp3", "empty.ogg", "missing.flac"}) {
        EXPECT_FALSE(StreamingSound::open(dir.path() / name)) << name;
    }
}

} // namespace
} // namespace lumo::audio
