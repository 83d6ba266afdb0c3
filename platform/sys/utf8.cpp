/*
 * Checks, repairs, lower-cases and encodes UTF-8 in single forward passes over the bytes. One
 * strict sequence check decides what is well formed for validation, repair and lower-casing alike;
 * decoding relies on it having passed. Lower-casing decodes a character, maps it through the C
 * library's table and encodes it again with append().
 */
#include "platform/sys/utf8.hpp"

#include <locale.h>
#include <wctype.h>

#include <cstdint>
#include <cstring>

namespace lumo::utf8 {
namespace {

// Length of the well-formed sequence starting at `i`, or 0 when it is ill-formed.
std::size_t sequence_length(std::string_view s, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
    const std::uint8_t b0 = byte(i);
    if (b0 < 0x80) return 1;
    std::size_t length = 0;
    std::uint8_t low = 0x80, high = 0xBF;  // allowed range of the second byte
    // Lead bytes 0xC0 and 0xC1 could only begin overlong forms, and 0x80 to 0xBF are continuation
    // bytes, so these fall through to the ill-formed case.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        if (b0 == 0xE0) low = 0xA0;       // overlong
        if (b0 == 0xED) high = 0x9F;      // surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        if (b0 == 0xF0) low = 0x90;       // overlong
        if (b0 == 0xF4) high = 0x8F;      // past U+10FFFF
    } else {
        return 0;
    }
    // Callers pass `i` below the size, so the subtraction cannot wrap; a sequence cut off by the
    // end of the text counts as ill-formed.
    if (s.size() - i < length) return 0;
    if (byte(i + 1) < low || byte(i + 1) > high) return 0;
    // Only the second byte has a narrowed range; later ones need just the continuation pattern
    // 10xxxxxx.
    for (std::size_t k = 2; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
    }
    return length;
}

// The code point of the well-formed sequence of `length` bytes at `i`.
char32_t decode(std::string_view s, std::size_t i, std::size_t length) {
    const auto byte = [&](std::size_t k) { return static_cast<char32_t>(static_cast<std::uint8_t>(s[k])); };
    if (length == 1) return byte(i);
    // The shift leaves the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for lengths 2, 3 and
    // 4. For E2 82 AC the value goes 0x2, 0x82, 0x20AC.
    char32_t c = byte(i) & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) c = (c << 6) | (byte(i + k) & 0x3F);
    return c;
}

// The C library's Unicode case tables, independent of the process locale.
locale_t unicode_ctype() {
    // Created once, on first use, and kept for the life of the process; initialising a
    // function-local static is thread-safe.
    static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return locale;
}

char32_t simple_lower(char32_t c) {
    const locale_t locale = unicode_ctype();
    // Without that locale, characters outside ASCII keep their case instead of failing the
    // conversion.
    if (locale == static_cast<locale_t>(nullptr)) return c;
    return static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), locale));
}

} // namespace

bool is_valid(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        // Runs of ASCII, most of any text here, are passed eight bytes at a time.
        if (std::uint64_t word; text.size() - i >= sizeof word) {
            // Copying avoids an unaligned read through a cast pointer. The mask tests the top bit
            // of each byte, so byte order does not matter.
            std::memcpy(&word, text.data() + i, sizeof word);
            if ((word & 0x8080808080808080u) == 0) {
                i += sizeof word;
                continue;
            }
        }
        const std::size_t n = sequence_length(text, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string make_valid(std::string_view text) {
    std::size_t replaced = 0;
    return make_valid(text, replaced);
}

std::string make_valid(std::string_view text, std::size_t& replaced) {
    replaced = 0;
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = sequence_length(text, i);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            ++replaced;
            // Moving on by one byte lets a valid sequence right after the bad byte be found. A
            // lone E2 82 at the end therefore yields two replacement characters.
            ++i;
        } else {
            out.append(text.substr(i, n));
            i += n;
        }
    }
    return out;
}

std::string to_lower(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const char b = text[i];
        if (static_cast<std::uint8_t>(b) < 0x80) {
            out.push_back(b >= 'A' && b <= 'Z' ? static_cast<char>(b - 'A' + 'a') : b);
            ++i;
            continue;
        }
        const std::size_t n = sequence_length(text, i);
        if (n == 0) {
            out.push_back(b);
            ++i;
            continue;
        }
        const char32_t c = decode(text, i, n);
        // The only unconditional one-to-many lower-case mapping: capital I with dot above.
        if (c == 0x130) out += "i\xCC\x87";
        else append(out, simple_lower(c));
        i += n;
    }
    return out;
}

void append(std::string& out, char32_t c) {
    // U+FFFD then takes the three-byte branch and comes out as EF BF BD, the same bytes
    // make_valid() writes.
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = 0xFFFD;
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

} // namespace lumo::utf8
