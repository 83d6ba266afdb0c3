// The paced null output in real time: a sound starts within one block of its command, a stream's
// position keeps real time over a minute, and the mixer thread sleeps while nothing plays.

#include "platform/audio/tests/audio_fixtures.hpp"
#include "tools/testing/scoped_env.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace lumo::audio {
namespace {

using testing::TestEngine;
using namespace std::chrono_literals;

TEST(NullOutput, StartsASoundWithinOneBlockAndSleepsWhenIdle) {
    TestEngine t(true);
    std::this_thread::sleep_for(55ms);
    for (int round = 0; round < 3; ++round) {
        const auto heard_before = t.recording.samples().size();
        const std::int64_t asking = t.output->frame_at(now_ns());
        const auto handle = t.engine->play(testing::constant(441, 0.5f), {});
        const std::int64_t asked = t.output->frame_at(now_ns());
        ASSERT_TRUE(handle);
        while (!handle->stopped()) std::this_thread::sleep_for(5ms);
        std::this_thread::sleep_for(30ms);
        const auto started = t.recording.first_loud(0.25f, static_cast<std::int64_t>(heard_before / 2));
        ASSERT_GE(started, 0);
        EXPECT_GE(started, asking - 1);
        EXPECT_LE(started, asked + static_cast<std::int64_t>(NullOutput::block_frames));
        // Over: the thread mixes nothing at all.
        const auto idle = t.recording.samples().size();
        std::this_thread::sleep_for(100ms);
        EXPECT_EQ(t.recording.samples().size(), idle);
    }
}

TEST(NullOutput, KeepsAStreamsPositionOnRealTimeForAMinute) {
    lumo::testing::TempDir dir;
    testing::write_test_wav(dir.path() / "long.wav", testing::sine(220, 65.0, 0.2));
    TestEngine t(true);
    auto sound = StreamingSound::open(dir.path() / "long.wav");
    ASSERT_TRUE(sound) << sound.error().message();
    const auto handle = t.engine->play(std::move(*sound), {});
    ASSERT_TRUE(handle);
    std::this_thread::sleep_for(200ms);
    // Each position is read between two clock readings: on a loaded machine this thread can lose
    // the processor around a read, or wake well after the minute, and neither is the engine's error.
    const auto before_start = now_ns();
    const double start = handle->position();
    const auto after_start = now_ns();
    ASSERT_GT(start, 0.1);
    std::this_thread::sleep_until(std::chrono::steady_clock::time_point(std::chrono::nanoseconds(after_start)) + 60s);
    const auto before_end = now_ns();
    const double moved = handle->position() - start;
    const auto after_end = now_ns();
    const double shortest = static_cast<double>(before_end - after_start) / 1e9;
    const double longest = static_cast<double>(after_end - before_start) / 1e9;
    ASSERT_GE(shortest, 60.0);
    EXPECT_GE(moved, shortest - 0.002);
    EXPECT_LE(moved, longest + 0.002);
}

} // namespace
} // namespace lumo::audio
