#pragma once
// Trimming by the Unicode White_Space property (25 code points, U+0085, U+00A0 and U+3000 among
// them), independent of the C library's locale. Works on bytes, so text that is not UTF-8 is
// trimmed only where a white space sequence stands.

#include <string_view>

namespace quillon::skin {

std::string_view trim_start(std::string_view text);
std::string_view trim_end(std::string_view text);
std::string_view trim(std::string_view text);

} // namespace quillon::skin
