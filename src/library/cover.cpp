#include "src/library/cover.hpp"

namespace lumo::library {

std::optional<std::string_view> picture_mime_type(std::string_view bytes) {
    if (bytes.size() >= 4 && bytes.starts_with("\x89PNG")) return "image/png";
    if (bytes.size() >= 2 && bytes.starts_with("\xff\xd8")) return "image/jpeg";
    if (bytes.size() >= 12 && bytes.starts_with("RIFF") && bytes.substr(8, 4) == "WEBP") return "image/webp";
    return std::nullopt;
}

std::string base64(std::string_view bytes) {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    const auto at = [&](std::size_t i) -> std::uint32_t { return static_cast<unsigned char>(bytes[i]); };
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t n = at(i) << 16 | at(i + 1) << 8 | at(i + 2);
        out += alphabet[n >> 18 & 63];
        out += alphabet[n >> 12 & 63];
        out += alphabet[n >> 6 & 63];
        out += alphabet[n & 63];
    }
    const std::size_t left = bytes.size() - i;
    if (left > 0) {
        const std::uint32_t n = at(i) << 16 | (left == 2 ? at(i + 1) << 8 : 0);
        out += alphabet[n >> 18 & 63];
        out += alphabet[n >> 12 & 63];
        out += left == 2 ? alphabet[n >> 6 & 63] : '=';
        out += '=';
    }
    return out;
}

std::optional<std::string> cover_data_url(std::string_view bytes) {
    const auto mime = picture_mime_type(bytes);
    if (!mime) return std::nullopt;
    std::string url = "data:";
    url += *mime;
    url += ";base64,";
    url += base64(bytes);
    return url;
}

} // namespace lumo::library
