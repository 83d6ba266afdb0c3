#pragma once
// A screenshot of an X display by ffmpeg's x11grab, which also reads EGL (llvmpipe) window
// content under Xvfb: RGBA pixels for checks, or a PNG for looking at. The pointer is left out.

#include "tools/testing/child_process.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lumo::testing {

struct Screenshot {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;  // rows top first

    std::array<std::uint8_t, 4> pixel(std::uint32_t x, std::uint32_t y) const {
        const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 4;
        return {rgba[at], rgba[at + 1], rgba[at + 2], rgba[at + 3]};
    }
};

// The rectangle (x, y, width, height) of the display ":N"; none when ffmpeg fails.
inline std::optional<Screenshot> grab_screen(const std::string& display, std::uint32_t x, std::uint32_t y,
                                             std::uint32_t width, std::uint32_t height) {
    const auto ffmpeg = find_program("ffmpeg");
    if (ffmpeg.empty()) return std::nullopt;
    ChildProcess grab(ffmpeg,
                      {"-nostdin", "-loglevel", "error", "-f", "x11grab", "-draw_mouse", "0", "-video_size",
                       std::to_string(width) + "x" + std::to_string(height), "-i",
                       display + "+" + std::to_string(x) + "," + std::to_string(y), "-frames:v", "1", "-f",
                       "rawvideo", "-pix_fmt", "rgba", "-"},
                      environment_with({}));
    Screenshot shot{width, height, {}};
    const std::size_t want = static_cast<std::size_t>(width) * height * 4;
    auto bytes = grab.read_to_end(10s);
    if (!bytes || grab.wait_exit(10s) != 0 || bytes->size() != want) return std::nullopt;
    shot.rgba.assign(bytes->begin(), bytes->end());
    return shot;
}

// The same rectangle written as a PNG file, for a person to look at.
inline bool grab_screen_png(const std::string& display, std::uint32_t x, std::uint32_t y, std::uint32_t width,
                            std::uint32_t height, const std::filesystem::path& png) {
    const auto ffmpeg = find_program("ffmpeg");
    if (ffmpeg.empty()) return false;
    ChildProcess grab(ffmpeg,
                      {"-nostdin", "-loglevel", "error", "-y", "-f", "x11grab", "-draw_mouse", "0", "-video_size",
                       std::to_string(width) + "x" + std::to_string(height), "-i",
                       display + "+" + std::to_string(x) + "," + std::to_string(y), "-frames:v", "1", png.string()},
                      environment_with({}));
    return grab.wait_exit(10s) == 0;
}

} // namespace lumo::testing
