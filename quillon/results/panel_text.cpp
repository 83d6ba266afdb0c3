#include "quillon/results/panel_text.hpp"

#include "platform/sys/utf8.hpp"
#include "quillon/hud/number_text.hpp"
#include "quillon/lib/utf8.hpp"

#include <cmath>

namespace quillon::results {

std::string_view fit_text(const FontGlyphs& glyphs, float size, std::string_view text, float max_width) {
    // The running width of each prefix, summed as the measurement sums it; cutting characters
    // from the end stops at the longest prefix that fits.
    const RasterChoice raster = raster_for_size(size);
    float width = 0;
    std::size_t fits = 0;
    for (std::size_t i = 0; i < text.size();) {
        const GlyphMetrics* g = glyphs.glyph(next_code_point(text, i), raster.em);
        if (g) width += g->advance * raster.k;
        if (width <= max_width) fits = i;
    }
    return text.substr(0, fits);
}

std::string score_text(std::int64_t score) {
    // The magnitude as unsigned: the most negative score has one too.
    const std::uint64_t m = score < 0 ? 0 - static_cast<std::uint64_t>(score) : static_cast<std::uint64_t>(score);
    const std::string digits = std::to_string(m);
    std::string out = score < 0 ? "-" : "";
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

std::string star_text(double rating) {
    if (std::isnan(rating)) return "-";
    // Stars are floored to hundredths as the accuracy is, with the same tolerance.
    return hud::floored_accuracy_text(rating / 100.0);
}

char32_t upper_case(char32_t c) {
    if (c >= U'a' && c <= U'z') return c - 0x20;
    if (c < 0xB5) return c;
    if (c == 0xB5) return 0x39C;
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return c - 0x20;
    if (c == 0xFF) return 0x178;
    if (c == 0x131) return U'I';
    // Latin Extended-A pairs an upper case letter with the lower case one after it.
    if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return c & ~char32_t{1};
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c : c - 1;
    if (c == 0x17F) return U'S';
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return c - 0x20;
    if (c == 0x3C2) return 0x3A3;
    if (c >= 0x430 && c <= 0x44F) return c - 0x20;
    if (c >= 0x450 && c <= 0x45F) return c - 0x50;
    return c;
}

std::string initial_letter(std::string_view name) {
    const std::string_view source = name.empty() ? std::string_view{"osu!"} : name;
    std::size_t i = 0;
    std::string out;
    lumo::utf8::append(out, upper_case(next_code_point(source, i)));
    return out;
}

} // namespace quillon::results
