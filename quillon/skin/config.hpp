#pragma once
// A skin's configuration as skin.ini states it: its name, version, colours and the free-form
// values the drawers read by key. The built-in skin and a folder without skin.ini start from the
// empty record.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quillon::skin {

// Straight RGBA, each channel in 0..1.
using Colour = std::array<float, 4>;

struct SkinConfig {
    std::optional<double> version;
    std::string name;
    std::string author;
    std::vector<Colour> combo_colours;  // in the order of their lines
    std::map<std::string, Colour, std::less<>> custom_colours;
    std::map<std::string, std::string, std::less<>> raw_values;

    friend bool operator==(const SkinConfig&, const SkinConfig&) = default;
};

SkinConfig default_skin_config();

// The configured combo colours, or osu!'s four defaults when none are configured; never empty.
std::vector<Colour> combo_colours_of(const SkinConfig& config);

// An 8-bit colour as the skin stores it.
constexpr Colour colour_from_bytes(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255) {
    return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
}

} // namespace quillon::skin
