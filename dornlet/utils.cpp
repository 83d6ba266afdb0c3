#include "dornlet/utils.hpp"

#include <fmt/format.h>

#include <cstring>

namespace dornlet::utils {

FileResult<std::span<const std::uint8_t>> string_from_blob(std::span<const std::uint8_t> blob) {
    if (blob.empty()) return invalid("string cannot be empty (should have a trailing \\0");
    if (blob.back() != 0) return invalid("string must end with a \\0 byte");
    return blob.first(blob.size() - 1);
}

std::string ref_text(std::uint64_t offset) { return fmt::format("0x{:X}", offset); }

std::string hex_lower(std::span<const std::uint8_t> bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (auto b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

std::string utf8_lossy(std::span<const std::uint8_t> s) {
    static constexpr char replacement[] = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        const std::uint8_t b = s[i];
        if (b < 0x80) {
            // A run of ASCII, most text in a realm, goes over in one piece; it is found eight
            // bytes at a time.
            std::size_t end = i + 1;
            for (std::uint64_t word; s.size() - end >= sizeof word; end += sizeof word) {
                std::memcpy(&word, s.data() + end, sizeof word);
                if (word & 0x8080808080808080u) break;
            }
            while (end < s.size() && s[end] < 0x80) ++end;
            out.append(reinterpret_cast<const char*>(s.data() + i), end - i);
            i = end;
            continue;
        }
        // Length and the allowed range of the second byte (no overlongs, no surrogates, <= U+10FFFF).
        std::size_t len = 0;
        std::uint8_t lo = 0x80, hi = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) len = 2;
        else if (b >= 0xE0 && b <= 0xEF) { len = 3; if (b == 0xE0) lo = 0xA0; if (b == 0xED) hi = 0x9F; }
        else if (b >= 0xF0 && b <= 0xF4) { len = 4; if (b == 0xF0) lo = 0x90; if (b == 0xF4) hi = 0x8F; }
        if (len == 0) {
            out += replacement;
            ++i;
            continue;
        }
        // A maximal valid prefix becomes one replacement character.
        std::size_t n = 1;
        while (n < len && i + n < s.size()) {
            const std::uint8_t c = s[i + n];
            const bool ok = n == 1 ? (c >= lo && c <= hi) : (c >= 0x80 && c <= 0xBF);
            if (!ok) break;
            ++n;
        }
        if (n == len) out.append(reinterpret_cast<const char*>(s.data() + i), len);
        else out += replacement;
        i += n;
    }
    return out;
}

std::string debug_quoted(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + '"';
}

} // namespace dornlet::utils
