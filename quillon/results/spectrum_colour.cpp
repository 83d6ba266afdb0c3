/*
 * Turns a value into a colour by walking a table of stops in order and blending each channel
 * across the first pair whose upper end reaches it. The two fixed tables and their accessors feed
 * that one function, which relies on thresholds never falling from one entry to the next.
 */
#include "quillon/results/spectrum_colour.hpp"

#include "quillon/results/panel_canvas.hpp"

#include <array>
#include <cmath>

namespace quillon::results {

namespace {

// The doubled 0.1 makes a hard step: 0.10 takes the grey before the loop starts, while 0.11 passes
// the zero-width first pair and blends from the blue.
constexpr std::array<SpectrumStop, 13> star_stops{{
    {0.1, rgb(0xAAAAAA)},
    {0.1, rgb(0x4290FB)},
    {1.25, rgb(0x4FC0FF)},
    {2.0, rgb(0x4FFFD5)},
    {2.5, rgb(0x7CFF4F)},
    {3.3, rgb(0xF6F05C)},
    {4.2, rgb(0xFF8068)},
    {4.9, rgb(0xFF4E6F)},
    {5.8, rgb(0xC645B8)},
    {6.7, rgb(0x6563DE)},
    {7.7, rgb(0x18158E)},
    {9.0, rgb(0x000000)},
    {10.0, rgb(0x000000)},
}};

constexpr std::array<SpectrumStop, 5> high_stops{{
    {9.0, rgb(0xF6F05C)},
    {9.9, rgb(0xFF8068)},
    {10.6, rgb(0xFF4E6F)},
    {11.5, rgb(0xC645B8)},
    {12.4, rgb(0x6563DE)},
}};

float mix(float a, float b, double f) { return static_cast<float>(a + f * (b - a)); }

} // namespace

Colour spectrum_colour(std::span<const SpectrumStop> table, double value) {
    if (table.empty()) return {0, 0, 0, 1};
    const double v = std::round(value * 100.0) / 100.0;
    auto opaque = [](Colour c) { return Colour{c.r, c.g, c.b, 1}; };
    if (v <= table.front().threshold) return opaque(table.front().colour);
    for (std::size_t i = 0; i + 1 < table.size(); ++i) {
        const SpectrumStop& a = table[i];
        const SpectrumStop& b = table[i + 1];
        if (!(v <= b.threshold)) continue;
        const double span = b.threshold - a.threshold;
        double f = span > 0 ? (v - a.threshold) / span : 0.0;
        // For 1.63 between 1.25 and 2.0, f is 0.38 / 0.75, about 0.51.
        f = f < 0 ? 0 : (f > 1 ? 1 : f);
        return {mix(a.colour.r, b.colour.r, f), mix(a.colour.g, b.colour.g, f), mix(a.colour.b, b.colour.b, f), 1};
    }
    return opaque(table.back().colour);
}

std::span<const SpectrumStop> star_spectrum() { return star_stops; }
std::span<const SpectrumStop> high_star_spectrum() { return high_stops; }

} // namespace quillon::results
