#pragma once
// Colours picked from a table of thresholds, blended between neighbours: the star badge's.

#include "quillon/lib/colour.hpp"

#include <cstdint>
#include <span>

namespace quillon::results {

struct SpectrumStop {
    double threshold;
    std::uint32_t colour;  // 0xRRGGBB
};

// The value rounded to hundredths against the table: the first colour at or below the first
// threshold, the last above the last, and between two thresholds their blend in plain RGB.
Colour spectrum_colour(std::span<const SpectrumStop> table, double value);

// The star badge's spectrum, from grey through blue, green, yellow, red and purple to black.
std::span<const SpectrumStop> star_spectrum();
// The star glyph and text colours from 9 stars on.
std::span<const SpectrumStop> high_star_spectrum();

} // namespace quillon::results
