#pragma once
// The atlas texture as a grid of tiles, each known by a hash of its pixels. An atlas of the same
// size then replaces only the tiles whose pixels changed: the next track in the same skin
// changes little more than its background, and a whole upload of tens of megabytes is the
// slowest part of a track change on a software rasteriser.

#include "platform/gpu/device.hpp"

#include <cstdint>
#include <span>
#include <vector>

namespace quillon {

inline constexpr std::uint32_t atlas_tile_side = 256;

// One hash per tile, row by row of tiles; the tiles of the last row and column may be smaller.
std::vector<std::uint64_t> atlas_tile_hashes(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                             std::uint32_t height);
// The pixels of tile `index` of a width × height atlas.
lumo::gpu::PixelRect atlas_tile_rect(std::size_t index, std::uint32_t width, std::uint32_t height);

} // namespace quillon
