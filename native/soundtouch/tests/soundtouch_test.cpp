// The SoundTouch interface: the tempo it gives, and a process that links it still computing with
// subnormal floats.

#include "native/soundtouch/st.h"
#include "native/soundtouch/tempo.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

TEST(SoundTouch, LeavesSubnormalFloatsAlone) {
    // Linking the library must not switch the program to flushing denormals to zero.
    volatile float tiny = 1e-40f;
    EXPECT_NE(tiny * 1.0f, 0.0f);
    EXPECT_NE(std::strtof("1e-40", nullptr), 0.0f);
    float in_thread = 0;
    std::thread([&] {
        volatile float t = 1e-40f;
        in_thread = t * 2.0f;
    }).join();
    EXPECT_NE(in_thread, 0.0f);
}

TEST(SoundTouch, ChangesTheTempoByTheFactor) {
    for (const double tempo : {0.5, 1.5, 2.0}) {
        std::vector<float> tone(2 * 44100 * 2);
        for (std::size_t i = 0; i < tone.size() / 2; ++i) {
            tone[i * 2] = tone[i * 2 + 1] = static_cast<float>(0.5 * std::sin(2 * M_PI * 330 * static_cast<double>(i) / 44100));
        }
        const auto out = lumo::soundtouch::process_tempo(tone.data(), tone.size(), 44100, tempo);
        EXPECT_NEAR(static_cast<double>(out.size() / 2) / 44100, 2.0 / tempo, 0.01) << tempo;
    }
}

} // namespace
