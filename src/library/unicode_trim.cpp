#include "src/library/unicode_trim.hpp"

#include <cstdint>

namespace lumo::library {
namespace {

bool is_white_space(std::uint32_t c) {
    return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f ||
           c == 0x3000;
}

std::uint32_t byte(std::string_view text, std::size_t i) { return static_cast<unsigned char>(text[i]); }

// Length of the white-space character starting at `i`, or 0. Every White_Space character beyond
// ASCII is two (C2 85, C2 A0) or three bytes (E1 9A 80, E2 80 xx, E2 81 9F, E3 80 80).
std::size_t white_space_at(std::string_view text, std::size_t i) {
    const std::uint32_t b0 = byte(text, i);
    if (b0 < 0x80) return is_white_space(b0) ? 1 : 0;
    if (b0 == 0xc2 && i + 1 < text.size()) {
        const std::uint32_t c = ((b0 & 0x1f) << 6) | (byte(text, i + 1) & 0x3f);
        return (byte(text, i + 1) & 0xc0) == 0x80 && is_white_space(c) ? 2 : 0;
    }
    if ((b0 == 0xe1 || b0 == 0xe2 || b0 == 0xe3) && i + 2 < text.size()) {
        const std::uint32_t b1 = byte(text, i + 1);
        const std::uint32_t b2 = byte(text, i + 2);
        if ((b1 & 0xc0) != 0x80 || (b2 & 0xc0) != 0x80) return 0;
        const std::uint32_t c = ((b0 & 0x0f) << 12) | ((b1 & 0x3f) << 6) | (b2 & 0x3f);
        return is_white_space(c) ? 3 : 0;
    }
    return 0;
}

} // namespace

std::string_view trim_unicode_space(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t n = white_space_at(text, start);
        if (n == 0) break;
        start += n;
    }
    std::size_t end = text.size();
    while (end > start) {
        // Look back at most three bytes for a white-space character that ends exactly here.
        std::size_t n = 0;
        for (std::size_t len = 1; len <= 3 && len <= end - start; ++len) {
            if (white_space_at(text, end - len) == len) {
                n = len;
                break;
            }
        }
        if (n == 0) break;
        end -= n;
    }
    return text.substr(start, end - start);
}

} // namespace lumo::library
