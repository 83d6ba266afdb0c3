// Every text reader first asks whether outside bytes are UTF-8; the answer must not depend on
// which reader asks. The four checks must agree, mending must give UTF-8 that keeps valid text
// as it is, and walking valid text by sequences or by code points must cover it exactly.

#include "platform/sys/utf8.hpp"
#include "quillon/game/beatmap_file.hpp"
#include "quillon/lib/utf8.hpp"
#include "src/protocol/utf8.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

[[noreturn]] void broken(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const bool valid = lumo::utf8::is_valid(text);
    if (lumo::protocol::is_valid_utf8(text) != valid) broken("the protocol's UTF-8 check disagrees");
    if (quillon::is_valid_utf8(text) != valid) broken("quillon's UTF-8 check disagrees");
    if (quillon::is_utf8(text) != valid) broken("the beatmap file's UTF-8 check disagrees");

    const std::string mended = lumo::utf8::make_valid(text);
    if (!lumo::utf8::is_valid(mended)) broken("mended text is not UTF-8");
    if (valid && mended != text) broken("mending changed valid text");

    std::size_t walked = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = lumo::protocol::utf8_sequence_length(text, at);
        if (length == 0) {
            if (valid) broken("valid text has a position with no sequence");
            break;
        }
        at += length;
        walked = at;
    }
    if (valid && walked != text.size()) broken("sequences do not cover valid text");

    std::string again;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t before = i;
        append_utf8(again, quillon::next_code_point(text, i));
        if (i <= before || i > text.size()) broken("code point walk does not advance within the text");
    }
    if (valid && again != text) broken("code points of valid text do not spell it");
    return 0;
}
