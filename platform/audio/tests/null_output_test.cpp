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
    // Nor is a mixer thread that comes late to its block: the position then waits at the end of
    // the block before (it never runs ahead of what was mixed), so of a few readings a block or
    // so apart, the one furthest ahead of its clock counts.
    struct Reading {
        std::int64_t before = 0;
        double position = 0;
        std::int64_t after = 0;
    };
    const auto read_on_time = [&] {
        Reading best{};
        for (int i = 0; i < 5; ++i) {
            if (i > 0) std::this_thread::sleep_for(7ms);
            Reading r;
            r.before = now_ns();
            r.position = handle->position();
            r.after = now_ns();
            if (i == 0 || r.position - static_cast<double>(r.after) / 1e9 >
                              best.position - static_cast<double>(best.after) / 1e9) {
                best = r;
            }
        }
        return best;
    };
    const Reading start = read_on_time();
    ASSERT_GT(start.position, 0.1);
    std::this_thread::sleep_until(std::chrono::steady_clock::time_point(std::chrono::nanoseconds(start.after)) + 60s);
    const Reading end = read_on_time();
    const double moved = end.position - start.position;
    const double shortest = static_cast<double>(end.before - start.after) / 1e9;
    const double longest = static_cast<double>(end.after - start.before) / 1e9;
    ASSERT_GE(shortest, 60.0);
    EXPECT_GE(moved, shortest - 0.002);
    EXPECT_LE(moved, longest + 0.002);
}

} // namespace
} // namespace lumo::audio
