#include "quillon/hitsound/folder_files.hpp"

#include <locale.h>
#include <wctype.h>

#include <array>
#include <system_error>

namespace quillon::hitsound {

namespace {

// Decodes one UTF-8 sequence at `i`; nullopt for a malformed one (overlong, surrogate, beyond
// U+10FFFF, truncated).
std::optional<char32_t> decode_at(std::string_view text, std::size_t& i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    std::size_t length = 0;
    char32_t value = 0;
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
        value = lead & 0x1fU;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        value = lead & 0x0fU;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        value = lead & 0x07U;
    } else {
        return std::nullopt;
    }
    if (i + length > text.size()) return std::nullopt;
    for (std::size_t k = 1; k < length; ++k) {
        const unsigned char c = byte(i + k);
        if ((c & 0xc0U) != 0x80U) return std::nullopt;
        value = (value << 6) | (c & 0x3fU);
    }
    constexpr std::array<char32_t, 5> smallest{0, 0, 0x80, 0x800, 0x10000};
    if (value < smallest[length] || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff)) return std::nullopt;
    i += length;
    return value;
}

void encode(char32_t c, std::string& out) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xc0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xe0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3f)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
    } else {
        out.push_back(static_cast<char>(0xf0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3f)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3f)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
    }
}

// The C library's Unicode case tables, independent of the process locale.
locale_t unicode_ctype() {
    static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return locale;
}

char32_t lower(char32_t c) {
    if (c < 0x80) return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
    const locale_t locale = unicode_ctype();
    if (locale == static_cast<locale_t>(nullptr)) return c;
    return static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), locale));
}

} // namespace

bool valid_utf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        if (!decode_at(text, i)) return false;
    }
    return true;
}

std::string unicode_lower(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (const auto c = decode_at(text, i)) {
            encode(lower(*c), out);
        } else {
            out.push_back(text[i++]);
        }
    }
    return out;
}

std::optional<std::filesystem::path> FolderFiles::find(std::string_view name) const {
    std::string key = unicode_lower(name);
    for (char& c : key) {
        if (c == '\\') c = '/';
    }
    if (const auto slash = key.rfind('/'); slash != std::string::npos) key.erase(0, slash + 1);
    for (const char* suffix : {"", ".wav", ".mp3", ".ogg"}) {
        if (const auto it = files.find(key + suffix); it != files.end()) return it->second;
    }
    return std::nullopt;
}

FolderFiles list_folder_files(const std::filesystem::path& folder) {
    FolderFiles out;
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    if (ec) return out;
    for (const std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        std::error_code status_ec;
        const auto status = it->status(status_ec);
        if (status_ec || std::filesystem::is_directory(status)) continue;
        const std::string name = it->path().filename().string();
        if (!valid_utf8(name)) continue;
        out.files.insert_or_assign(unicode_lower(name), it->path());
    }
    return out;
}

} // namespace quillon::hitsound
