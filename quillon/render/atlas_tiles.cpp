/*
 * Splits an atlas into numbered squares of atlas_tile_side pixels and hashes each one's pixels.
 * Hashing takes its rectangles from atlas_tile_rect, so an index whose hash differs can be handed
 * back to that function to get the pixels to write again.
 */
#include "quillon/render/atlas_tiles.hpp"

#include "quillon/lib/parallel.hpp"

#include <algorithm>
#include <functional>
#include <string_view>

namespace quillon {
namespace {

// Rounds up so that a partial tile counts: 600 pixels give (600 + 255) / 256 = 3.
std::uint32_t tiles_across(std::uint32_t side) { return (side + atlas_tile_side - 1) / atlas_tile_side; }

} // namespace

lumo::gpu::PixelRect atlas_tile_rect(std::size_t index, std::uint32_t width, std::uint32_t height) {
    // At least one, so that a zero width does not divide by zero.
    const std::uint32_t across = std::max<std::uint32_t>(tiles_across(width), 1);
    const auto x = static_cast<std::uint32_t>(index % across) * atlas_tile_side;
    const auto y = static_cast<std::uint32_t>(index / across) * atlas_tile_side;
    // At width 600, tile 2 starts at x 512 and is 88 wide. The inner min keeps the unsigned
    // subtraction from wrapping for an index past the grid.
    return {x, y, std::min(atlas_tile_side, width - std::min(x, width)), std::min(atlas_tile_side, height - std::min(y, height))};
}

std::vector<std::uint64_t> atlas_tile_hashes(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                             std::uint32_t height) {
    const std::size_t count = std::size_t{tiles_across(width)} * tiles_across(height);
    std::vector<std::uint64_t> hashes(count);
    if (rgba.size() != std::size_t{width} * height * 4) return hashes;
    // Each tile writes only its own slot, so the ranges need no lock.
    parallel_ranges(count, 4, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            const lumo::gpu::PixelRect r = atlas_tile_rect(i, width, height);
            std::uint64_t h = 0;
            for (std::uint32_t row = r.y; row < r.y + r.height; ++row) {
                const std::string_view bytes(reinterpret_cast<const char*>(rgba.data()) + (std::size_t{row} * width + r.x) * 4,
                                             std::size_t{r.width} * 4);
                h = (h ^ std::hash<std::string_view>{}(bytes)) * 0x9E3779B97F4A7C15ull;
            }
            hashes[i] = h;
        }
    });
    return hashes;
}

} // namespace quillon
