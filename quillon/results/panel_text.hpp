#pragma once
// The texts of the results panel that are made rather than copied from the model.

#include "quillon/lib/font.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace quillon::results {

// The widest text the left column holds, in layout units.
inline constexpr float column_text_width = 340.0f;

// The longest prefix of whole UTF-8 characters whose width at `size` is at most `max_width`
// (the text itself when it fits), found in one pass over the text. No ellipsis.
std::string_view fit_text(const FontGlyphs& glyphs, float size, std::string_view text,
                          float max_width = column_text_width);

// 1234567 as "1,234,567", a negative score with "-" in front.
std::string score_text(std::int64_t score);

// The star rating floored to hundredths with two decimals, "-" when it is NaN.
std::string star_text(double rating);

// The first character of the name (of "osu!" when it is empty) in upper case, as UTF-8.
std::string initial_letter(std::string_view name);

// The upper case of one character: a to z directly, other characters from U+00B5 up by the
// Unicode mapping of the Latin, Greek and Cyrillic letters; anything else unchanged.
char32_t upper_case(char32_t c);

} // namespace quillon::results
