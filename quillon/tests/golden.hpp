#pragma once
// Golden images for drawing tests: a frame read back from the GPU is compared with a PNG kept in
// quillon/tests/goldens/. A pixel differs when any channel is off by more than 4/255; a frame
// passes when at most 0.2 % of its pixels differ and none by more than 40/255 (what llvmpipe
// and other drivers may round differently). On a failure the frame and a diff image (the golden
// dimmed, differing pixels in red, brighter the worse) go to golden-diffs/ in the build folder.
// Run with LUMO_UPDATE_GOLDENS set to write the frames as the new goldens instead.

#include "quillon/lib/image_file.hpp"
#include "quillon/lib/png_write.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace quillon::testing {

struct GoldenTolerance {
    int channel = 4;           // a pixel differs beyond this, in 1/255
    double fraction = 0.002;   // of the pixels that may differ
    int worst = 40;            // no channel beyond this, in 1/255
};

struct GoldenDifference {
    std::size_t differing = 0;
    int worst = 0;
    bool size_matches = true;
};

// Counts the differing pixels of two RGBA8 images; `diff` gets the diff image.
inline GoldenDifference compare_rgba(const std::vector<std::uint8_t>& got, const std::vector<std::uint8_t>& want,
                                     std::uint32_t width, std::uint32_t height, const GoldenTolerance& tolerance,
                                     std::vector<std::uint8_t>* diff = nullptr) {
    GoldenDifference d;
    const std::size_t pixels = std::size_t{width} * height;
    if (got.size() != pixels * 4 || want.size() != pixels * 4) {
        d.size_matches = false;
        return d;
    }
    if (diff) diff->assign(pixels * 4, 255);
    for (std::size_t i = 0; i < pixels; ++i) {
        int worst = 0;
        for (int c = 0; c < 4; ++c) worst = std::max(worst, std::abs(int{got[i * 4 + c]} - int{want[i * 4 + c]}));
        d.worst = std::max(d.worst, worst);
        const bool differs = worst > tolerance.channel;
        d.differing += differs;
        if (!diff) continue;
        auto* out = diff->data() + i * 4;
        if (differs) {
            out[0] = static_cast<std::uint8_t>(std::min(255, 128 + worst * 2));
            out[1] = out[2] = 0;
        } else {
            const int grey = (want[i * 4] + want[i * 4 + 1] + want[i * 4 + 2]) / 12;
            out[0] = out[1] = out[2] = static_cast<std::uint8_t>(grey);
        }
    }
    return d;
}

inline std::filesystem::path golden_dir() { return std::filesystem::path(LUMO_SOURCE_DIR) / "quillon/tests/goldens"; }
inline std::filesystem::path golden_diff_dir() { return std::filesystem::path(LUMO_BINARY_DIR) / "golden-diffs"; }

// Compares the frame with goldens/<name>.png, or rewrites that file under LUMO_UPDATE_GOLDENS.
inline ::testing::AssertionResult matches_golden(const std::string& name, const std::vector<std::uint8_t>& rgba,
                                                 std::uint32_t width, std::uint32_t height,
                                                 const GoldenTolerance& tolerance = {}) {
    const auto golden = golden_dir() / (name + ".png");
    if (std::getenv("LUMO_UPDATE_GOLDENS") != nullptr) {
        std::filesystem::create_directories(golden.parent_path());
        if (auto written = write_png(golden, rgba, width, height); !written)
            return ::testing::AssertionFailure() << "cannot write " << golden << ": " << written.error().message();
        return ::testing::AssertionSuccess() << "rewrote " << golden;
    }
    std::filesystem::create_directories(golden_diff_dir());
    const auto actual_path = golden_diff_dir() / (name + ".actual.png");
    auto want = load_image_file(golden);
    if (!want) {
        (void)write_png(actual_path, rgba, width, height);
        return ::testing::AssertionFailure() << "no golden " << golden << " (" << want.error().message()
                                             << "); the frame is in " << actual_path
                                             << "; run with LUMO_UPDATE_GOLDENS=1 to make it";
    }
    if (want->width != width || want->height != height)
        return ::testing::AssertionFailure() << "golden " << golden << " is " << want->width << "x" << want->height
                                             << ", the frame " << width << "x" << height;
    std::vector<std::uint8_t> diff;
    const GoldenDifference d = compare_rgba(rgba, want->rgba, width, height, tolerance, &diff);
    const double limit = tolerance.fraction * static_cast<double>(std::size_t{width} * height);
    if (static_cast<double>(d.differing) <= limit && d.worst <= tolerance.worst) return ::testing::AssertionSuccess();
    const auto diff_path = golden_diff_dir() / (name + ".diff.png");
    (void)write_png(actual_path, rgba, width, height);
    (void)write_png(diff_path, diff, width, height);
    return ::testing::AssertionFailure() << name << ": " << d.differing << " pixels differ (at most "
                                         << static_cast<std::size_t>(limit) << "), worst channel " << d.worst
                                         << "/255 (at most " << tolerance.worst << "); frame " << actual_path
                                         << ", diff " << diff_path;
}

} // namespace quillon::testing
