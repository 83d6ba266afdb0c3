#pragma once
// Text helpers shared by the beatmap and storyboard readers.

#include <string_view>

namespace tarnwick {

// True for the Unicode White_Space code points.
bool is_unicode_space(char32_t c);

// Removes Unicode white space at both ends (the text is UTF-8; invalid bytes count as text).
std::string_view trim(std::string_view text);
std::string_view trim_start(std::string_view text);
std::string_view trim_end(std::string_view text);

// Removes every leading and every trailing double quote; inner quotes stay.
std::string_view trim_quotes(std::string_view text);

} // namespace tarnwick
