/*
 * Finds a colour for a value by linear interpolation between the stops of a table, which has to be
 * sorted by ascending threshold. Values outside the table take the colour of its nearest end, and
 * an empty table gives white. The two tables have static storage, so the spans returned stay
 * valid.
 */
#include "quillon/results/spectrum.hpp"

#include "quillon/results/panel_draw.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace quillon::results {

Colour spectrum_colour(std::span<const SpectrumStop> table, double value) {
    if (table.empty()) return white;
    const double v = std::round(value * 100.0) / 100.0;
    if (v <= table.front().threshold) return rgb(table.front().colour);
    for (std::size_t i = 0; i + 1 < table.size(); ++i) {
        const SpectrumStop& lo = table[i];
        const SpectrumStop& hi = table[i + 1];
        // Negated so that NaN matches no pair and ends at the last colour.
        if (!(v <= hi.threshold)) continue;
        const double span = hi.threshold - lo.threshold;
        // A value of 2.25 between stops at 2.0 and 2.5 gives f = 0.5, halfway between their
        // colours.
        const float f = span <= 0 ? 0.0f : static_cast<float>(std::clamp((v - lo.threshold) / span, 0.0, 1.0));
        const Colour a = rgb(lo.colour), b = rgb(hi.colour);
        return {a.r + f * (b.r - a.r), a.g + f * (b.g - a.g), a.b + f * (b.b - a.b), 1.0f};
    }
    return rgb(table.back().colour);
}

std::span<const SpectrumStop> star_spectrum() {
    // The doubled 0.1 makes a jump instead of a blend: 0.10 is still grey, and 0.11 already starts
    // from the blue of the second stop.
    static constexpr std::array<SpectrumStop, 13> table{{{0.1, 0xAAAAAA},
                                                         {0.1, 0x4290FB},
                                                         {1.25, 0x4FC0FF},
                                                         {2.0, 0x4FFFD5},
                                                         {2.5, 0x7CFF4F},
                                                         {3.3, 0xF6F05C},
                                                         {4.2, 0xFF8068},
                                                         {4.9, 0xFF4E6F},
                                                         {5.8, 0xC645B8},
                                                         {6.7, 0x6563DE},
                                                         {7.7, 0x18158E},
                                                         {9.0, 0x000000},
                                                         {10.0, 0x000000}}};
    return table;
}

std::span<const SpectrumStop> high_star_spectrum() {
    static constexpr std::array<SpectrumStop, 5> table{
        {{9.0, 0xF6F05C}, {9.9, 0xFF8068}, {10.6, 0xFF4E6F}, {11.5, 0xC645B8}, {12.4, 0x6563DE}}};
    return table;
}

} // namespace quillon::results
