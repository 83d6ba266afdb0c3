#pragma once
// Shelf packing of atlas inputs into one premultiplied RGBA texture.

#include "quillon/lib/atlas_input.hpp"
#include "quillon/lib/zeroed_allocator.hpp"

#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

namespace quillon {

using RegionMap = std::unordered_map<AtlasKey, AtlasRegion, AtlasKeyHash>;
using InkMap = std::unordered_map<AtlasKey, InkRect, AtlasKeyHash>;

struct PackedAtlas {
    ZeroedBytes pixels; // premultiplied RGBA
    RegionMap regions;
    InkMap ink;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Rows in input order, 2-pixel gaps, height the next power of two (at least 16). None when an
// input is wider than the width.
std::optional<PackedAtlas> pack_rects(std::span<const AtlasInput> inputs, std::uint32_t width);

// 4096 wide (or max_side when smaller), widening by doubling up to max_side while the packing
// is taller than max_side; none when it cannot fit.
std::optional<PackedAtlas> pack_atlas(std::span<const AtlasInput> inputs, std::uint32_t max_side);

// The straight-alpha pixel's colour multiplied by its alpha, as packing stores it.
std::uint8_t premultiply(std::uint8_t colour, std::uint8_t alpha);

InkRect ink_rect(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height);

} // namespace quillon
