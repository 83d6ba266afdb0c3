#pragma once
// The records that go into and come out of packing.

#include "quillon/lib/atlas_key.hpp"

#include <cstdint>
#include <vector>

namespace quillon {

// One image to pack, straight RGBA.
struct AtlasInput {
    AtlasKey key;
    std::vector<std::uint8_t> rgba;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Where an entry landed, in atlas pixels.
struct AtlasRegion {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    friend bool operator==(const AtlasRegion&, const AtlasRegion&) = default;
};

// The bounding box of an input's pixels with alpha above 16, in the input's own pixels.
struct InkRect {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    friend bool operator==(const InkRect&, const InkRect&) = default;
};

} // namespace quillon
