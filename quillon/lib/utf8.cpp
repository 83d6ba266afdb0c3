/*
 * Decodes UTF-8 by the lead byte and checks a whole text by running that same decoder over it, so
 * both agree on what is malformed.
 */
#include "quillon/lib/utf8.hpp"

namespace quillon {

// The caller keeps i below text.size(), as the lead byte is read unchecked.
char32_t next_code_point(std::string_view text, std::size_t& i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    int extra = 0;
    char32_t cp = 0;
    char32_t min = 0;
    // Each length's minimum rejects overlong forms: C0 80 decodes to 0, below 0x80.
    if ((lead & 0xE0) == 0xC0) extra = 1, cp = lead & 0x1F, min = 0x80;
    else if ((lead & 0xF0) == 0xE0) extra = 2, cp = lead & 0x0F, min = 0x800;
    else if ((lead & 0xF8) == 0xF0) extra = 3, cp = lead & 0x07, min = 0x10000;
    else {
        ++i;
        return replacement_character;
    }
    if (i + static_cast<std::size_t>(extra) >= text.size()) {
        ++i;
        return replacement_character;
    }
    for (int k = 1; k <= extra; ++k) {
        const unsigned char b = byte(i + k);
        if ((b & 0xC0) != 0x80) {
            ++i;
            return replacement_character;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return replacement_character;
    }
    i += static_cast<std::size_t>(extra) + 1;
    return cp;
}

bool is_valid_utf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t at = i;
        const char32_t cp = next_code_point(text, i);
        // A genuine U+FFFD takes three bytes, whereas a malformed sequence advances one, so the
        // distance moved tells them apart.
        if (cp == replacement_character && !(i - at == 3 && text.substr(at, 3) == "\xEF\xBF\xBD")) return false;
    }
    return true;
}

} // namespace quillon
