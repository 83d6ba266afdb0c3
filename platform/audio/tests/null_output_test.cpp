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
    const auto start_ns = now_ns();
    const double start = handle->position();
    ASSERT_GT(start, 0.1);
    std::this_thread::sleep_until(std::chrono::steady_clock::time_point(std::chrono::nanoseconds(start_ns)) + 60s);
    const double moved = handle->position() - start;
    const double elapsed = static_cast<double>(now_ns() - start_ns) / 1e9;
    EXPECT_NEAR(moved, 60.0, 0.005);
    EXPECT_NEAR(moved, elapsed, 0.002);
}

} // namespace
} // namespace lumo::audio
