/*
 * Trims UTF-8 text by decoding one code point at a time from either end until one is not white
 * space. Bytes that do not decode become U+FFFD, which is not a space, so trimming stops there.
 * Results are views into the caller's text and live only as long as it does.
 */
#include "tarnwick/text.hpp"

#include <cstdint>

namespace tarnwick {
namespace {

// Decodes the code point that starts at `i`; `len` gets its byte length (1 for invalid bytes).
char32_t decode_at(std::string_view s, std::size_t i, std::size_t& len) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    len = 1;
    if (b0 < 0x80) return b0;
    std::size_t n = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 0;
    if (n == 0 || i + n > s.size()) return 0xFFFD;
    // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for two, three or four bytes. E3
    // 80 80 starts as 3 and ends as 0x3000.
    char32_t c = b0 & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return 0xFFFD;
        c = (c << 6) | (b & 0x3F);
    }
    len = n;
    return c;
}

// Start of the code point that ends just before `end`.
std::size_t previous_start(std::string_view s, std::size_t end) {
    std::size_t i = end - 1;
    std::size_t back = 0;
    while (i > 0 && back < 3 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) {
        --i;
        ++back;
    }
    std::size_t len = 0;
    decode_at(s, i, len);
    // If the sequence found does not end exactly at `end`, as with a stray 0x80 after "a", the
    // last byte stands alone.
    return i + len == end ? i : end - 1;
}

} // namespace

bool is_unicode_space(char32_t c) {
    switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20:
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F:
    case 0x3000:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

std::string_view trim_start(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t len = 0;
        if (!is_unicode_space(decode_at(text, i, len))) break;
        i += len;
    }
    return text.substr(i);
}

std::string_view trim_end(std::string_view text) {
    std::size_t end = text.size();
    while (end > 0) {
        const std::size_t start = previous_start(text, end);
        std::size_t len = 0;
        // Decoding sees the whole text, including the tail already cut, so a sequence reaching
        // past `end` must not count.
        if (!is_unicode_space(decode_at(text, start, len)) || start + len != end) break;
        end = start;
    }
    return text.substr(0, end);
}

std::string_view trim(std::string_view text) { return trim_end(trim_start(text)); }

std::string_view trim_quotes(std::string_view text) {
    const auto first = text.find_first_not_of('"');
    // Past this check some other character exists, so `last` cannot be npos or lie before `first`.
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of('"');
    return text.substr(first, last - first + 1);
}

} // namespace tarnwick
