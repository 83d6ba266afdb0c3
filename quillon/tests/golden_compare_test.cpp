// The golden comparison's thresholds: 4/255 makes a pixel differ, 0.2 % of the pixels may, and
// none by more than 40/255.

#include "quillon/tests/golden.hpp"

#include <gtest/gtest.h>

namespace {

// Runs compare_rgba on flat grey images with a few pixels altered, just inside and just outside
// each limit, and checks the counts, the verdict and the diff image.
TEST(GoldenCompare, Thresholds) {
    constexpr std::uint32_t w = 100, h = 100;  // 10,000 pixels: 20 may differ
    const std::vector<std::uint8_t> want(w * h * 4, 100);
    struct Case {
        int pixels, by;
        std::size_t differing;
        bool passes;
    };
    const quillon::testing::GoldenTolerance tolerance;
    for (const Case& c : {Case{10000, 4, 0, true}, Case{20, 5, 20, true}, Case{21, 5, 21, false},
                          Case{1, 40, 1, true}, Case{1, 41, 1, false}}) {
        std::vector<std::uint8_t> got = want;
        // The + 1 alters green alone, as one channel is enough to make a pixel differ.
        for (int i = 0; i < c.pixels; ++i) got[static_cast<std::size_t>(i) * 4 + 1] = static_cast<std::uint8_t>(100 + c.by);
        std::vector<std::uint8_t> diff;
        const auto d = quillon::testing::compare_rgba(got, want, w, h, tolerance, &diff);
        EXPECT_EQ(d.differing, c.differing) << c.pixels << " by " << c.by;
        // compare_rgba only measures, so the verdict is worked out here: 0.002 * 10,000 = 20
        // pixels.
        EXPECT_EQ(d.differing <= 20 && d.worst <= 40, c.passes) << c.pixels << " by " << c.by;
        // An unchanged pixel is grey, with red equal to green.
        EXPECT_EQ(diff[0] > diff[1], c.by > 4) << "the diff image marks differing pixels red";
    }
    EXPECT_FALSE(quillon::testing::compare_rgba(want, std::vector<std::uint8_t>(8), w, h, tolerance).size_matches);
}

} // namespace
