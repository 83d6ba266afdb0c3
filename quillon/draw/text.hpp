#pragma once
// Measuring text drawn from a glyph table; drawing it is DrawBatch::text.

#include "quillon/lib/font.hpp"

#include <string_view>

namespace quillon {

struct TextExtent {
    float width = 0;
    float top = 0;    // ink top relative to the baseline, y down
    float bottom = 0; // ink bottom relative to the baseline
    friend bool operator==(const TextExtent&, const TextExtent&) = default;
};

TextExtent measure_text(const FontGlyphs& glyphs, std::string_view text, float size, float spacing);

} // namespace quillon
