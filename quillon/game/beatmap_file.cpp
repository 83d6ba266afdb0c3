/*
 * Loads a beatmap as text in one pass of checks: size first, then the read, then UTF-8 validity.
 * Each failure goes through one lambda, so the messages share a prefix that names the path.
 */
#include "quillon/game/beatmap_file.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

namespace quillon {

bool is_utf8(std::string_view bytes) {
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (i < n) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t len = 0;
        // Only the second byte has a range that depends on the lead byte. E0 and F0 raise its
        // minimum to exclude overlong forms, ED lowers its maximum to exclude surrogates, and F4
        // to stop at U+10FFFF.
        unsigned char lo = 0x80, hi = 0xBF;
        // C0 and C1 could only start overlong forms of ASCII, so they fall through to the
        // rejection.
        if (c >= 0xC2 && c <= 0xDF) len = 2;
        else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            if (c == 0xE0) lo = 0xA0;
            if (c == 0xED) hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text fails here, before its missing bytes are read.
        if (n - i < len) return false;
        for (std::size_t k = 1; k < len; ++k) {
            const auto b = static_cast<unsigned char>(bytes[i + k]);
            const unsigned char min = k == 1 ? lo : 0x80;
            const unsigned char max = k == 1 ? hi : 0xBF;
            if (b < min || b > max) return false;
        }
        i += len;
    }
    return true;
}

std::string beatmap_too_large(std::uint64_t size) {
    return "larger than " + std::to_string(max_beatmap_bytes >> 20) + " MiB (" + std::to_string(size) + " bytes)";
}

lumo::Result<std::string> read_beatmap_text(const std::filesystem::path& path) {
    const auto failure = [&](const std::string& reason) {
        return lumo::fail("cannot read beatmap " + path.string() + ": " + reason);
    };
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) return failure(ec.message());
    // Must come before the buffer of this size is allocated.
    if (size > max_beatmap_bytes) return failure(beatmap_too_large(size));
    std::ifstream in(path, std::ios::binary);
    if (!in) return failure(std::strerror(errno));
    // Read no more than the file held when it was measured.
    std::string text(size, '\0');
    in.read(text.data(), static_cast<std::streamsize>(size));
    // A file that shrank since it was measured gives a short read, which sets eof and fail but not
    // bad; the text is cut to what arrived.
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (in.bad()) return failure(std::strerror(errno));
    if (!is_utf8(text)) return failure("stream did not contain valid UTF-8");
    return text;
}

} // namespace quillon
