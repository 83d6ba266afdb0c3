/*
 * Chooses a decoder from the first two bytes and produces UTF-8 text with a count of the
 * replacements made. Malformed input does not fail: damaged parts become replacement characters
 * and decoding goes on.
 */
#include "quillon/skin/ini_text.hpp"

#include "platform/sys/utf8.hpp"

namespace quillon::skin {
namespace {

constexpr char32_t replacement = 0xFFFD;

IniText decode_utf16(std::string_view bytes, IniEncoding encoding) {
    IniText out{{}, encoding, 0};
    const bool little = encoding == IniEncoding::Utf16Le;
    const auto unit = [&](std::size_t i) {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        return static_cast<char32_t>(little ? a | (b << 8) : (a << 8) | b);
    };
    const std::size_t units = bytes.size() / 2;
    // One two-byte unit becomes at most three UTF-8 bytes, and a four-byte surrogate pair becomes
    // four, so one and a half times the input is enough.
    out.text.reserve(bytes.size() + bytes.size() / 2);
    for (std::size_t k = 1; k < units; ++k) {  // unit 0 is the byte-order mark
        const char32_t u = unit(2 * k);
        if (u < 0xD800 || u > 0xDFFF) {
            lumo::utf8::append(out.text, u);
            continue;
        }
        if (u <= 0xDBFF && k + 1 < units) {
            const char32_t low = unit(2 * (k + 1));
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // Each surrogate carries ten bits of the code point above 0x10000: D83D DE00 gives
                // 0x10000 + 0xF400 + 0x200 = 0x1F600.
                lumo::utf8::append(out.text, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                // Steps over the low half, which has already been used.
                ++k;
                continue;
            }
        }
        // Reached by an unpaired surrogate. Only that unit is replaced; the one after it is
        // decoded on its own in the next round.
        lumo::utf8::append(out.text, replacement);
        ++out.replaced;
    }
    // An odd length leaves one byte that forms no unit, and it counts as one replacement.
    if (bytes.size() % 2 != 0) {
        lumo::utf8::append(out.text, replacement);
        ++out.replaced;
    }
    return out;
}

} // namespace

std::string_view encoding_name(IniEncoding encoding) {
    switch (encoding) {
    case IniEncoding::Utf8: return "utf-8";
    case IniEncoding::Utf16Le: return "utf-16le";
    case IniEncoding::Utf16Be: return "utf-16be";
    }
    return "utf-8";
}

// Text without either UTF-16 mark takes the UTF-8 path, where encoding keeps its default.
IniText skin_ini_text(std::string_view bytes) {
    if (bytes.starts_with("\xFF\xFE")) return decode_utf16(bytes, IniEncoding::Utf16Le);
    if (bytes.starts_with("\xFE\xFF")) return decode_utf16(bytes, IniEncoding::Utf16Be);
    IniText out;
    out.text = lumo::utf8::make_valid(bytes, out.replaced);
    return out;
}

} // namespace quillon::skin
