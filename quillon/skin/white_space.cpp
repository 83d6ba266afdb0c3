#include "quillon/skin/white_space.hpp"

#include <array>

namespace quillon::skin {
namespace {

// The UTF-8 forms of the White_Space code points above U+007F.
constexpr std::array<std::string_view, 19> wide_spaces{
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83",
    "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A",
    "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80",
};

bool is_ascii_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Length of the white space sequence that `text` begins with, or 0.
std::size_t leading_space(std::string_view text) {
    const char c = text.front();
    if (is_ascii_space(c)) return 1;
    if (c != '\xC2' && c != '\xE1' && c != '\xE2' && c != '\xE3') return 0;
    for (const auto space : wide_spaces) {
        if (text.starts_with(space)) return space.size();
    }
    return 0;
}

// Length of the white space sequence that `text` ends with, or 0.
std::size_t trailing_space(std::string_view text) {
    const char c = text.back();
    if (is_ascii_space(c)) return 1;
    if (static_cast<unsigned char>(c) < 0x80) return 0;
    for (const auto space : wide_spaces) {
        if (text.ends_with(space)) return space.size();
    }
    return 0;
}

} // namespace

std::string_view trim_start(std::string_view text) {
    while (!text.empty()) {
        const std::size_t n = leading_space(text);
        if (n == 0) break;
        text.remove_prefix(n);
    }
    return text;
}

std::string_view trim_end(std::string_view text) {
    while (!text.empty()) {
        const std::size_t n = trailing_space(text);
        if (n == 0) break;
        text.remove_suffix(n);
    }
    return text;
}

std::string_view trim(std::string_view text) { return trim_end(trim_start(text)); }

} // namespace quillon::skin
