/*
 * Checks which replay mod bits check_replay_mods turns into a clock rate and flags.
 */
#include "tarnwick/mods.hpp"

#include <gtest/gtest.h>

namespace {

TEST(CheckReplayMods, RateAndFlags) {
    struct Case {
        tarnwick::Mods mods;
        tarnwick::ModSettings expected;
    };
    // 576 = 512 + 64 sets only the 512 flag, while 320 = 256 + 64 sets both flags and keeps the
    // rate of 64. The last row sets just the bits outside 0x35a, which change nothing.
    const Case cases[] = {
        {0, {1.0, false, false, false, false, false, false}},
        {2, {1.0, true, false, false, false, false, false}},
        {8 | 16, {1.0, false, true, true, false, false, false}},
        {64, {1.5, false, false, false, true, false, false}},
        {576, {1.5, false, false, false, false, false, true}},
        {512, {1.5, false, false, false, false, false, true}},
        {320, {1.5, false, false, false, true, true, false}},
        {256, {0.75, false, false, false, false, true, false}},
        {0xFFFFFFFFu & ~0x35au, {1.0, false, false, false, false, false, false}},
    };
    for (const auto& c : cases) EXPECT_EQ(tarnwick::check_replay_mods(c.mods), c.expected) << c.mods;
}

} // namespace
