#pragma once
// Colours picked from a table of thresholds, blended plainly (not in linear light) between the
// two entries around the value: the star badge and the star glyph of the results.

#include "quillon/lib/colour.hpp"

#include <span>

namespace quillon::results {

struct SpectrumStop {
    double threshold = 0;
    Colour colour;
};

// The value rounded to hundredths, then the first colour at or below the first threshold, the
// last above the last, and in between the blend across the first pair that reaches it. A NaN
// value reaches no threshold and takes the last colour; an empty table gives opaque black.
Colour spectrum_colour(std::span<const SpectrumStop> table, double value);

// The badge's colours by star rating, and the glyph's from 9 stars on.
std::span<const SpectrumStop> star_spectrum();
std::span<const SpectrumStop> high_star_spectrum();

} // namespace quillon::results
