#pragma once
// The images of a skin folder that the gameplay drawing can use, decoded for the atlas: the fixed
// elements, the animation frames the folder really has, the number-font glyphs and the
// score-entry digits, each in its "@2x" and its plain form.

#include "quillon/skin/texture.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillon::skin {

class LegacySkin;

// No image side above this reaches the atlas: larger images are shrunk.
inline constexpr std::uint32_t max_element_side = 4096;
// The decoded pixels one collection may hold in all: what the largest atlas holds. Past it, an
// image is skipped, so a folder of hundreds of huge frames cannot exhaust memory.
inline constexpr std::uint64_t max_collected_pixels = std::uint64_t{16384} * 16384;
// Animation frames probed per element.
inline constexpr std::size_t max_animation_frames = 64;

// Sorted by name (bytes), without duplicates. Files that cannot be decoded, and those past the
// pixel budget, get one "skin: skipping" line on standard error and are left out.
std::vector<AtlasSkinImage> load_gameplay_elements(const LegacySkin& skin,
                                                   std::uint64_t pixel_budget = max_collected_pixels);

// The 39 element names every collection tries.
std::span<const std::string_view> fixed_gameplay_element_names();

// The candidate names, before they are looked up: sorted, without duplicates.
std::vector<std::string> gameplay_element_candidates(const LegacySkin& skin);

} // namespace quillon::skin
