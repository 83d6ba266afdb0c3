/*
 * Turns image files or in-memory bytes into RGBA images, or reads just their announced size.
 * Loading reads the whole file under a size cap and hands the bytes to the in-memory decoder,
 * which picks a decoder by signature first and by file name second. The size query goes its own
 * way: it reads only a fixed-length prefix and decodes no pixels. Failures of loading come back as
 * text that names the file, while the size query answers with an empty optional.
 */
#include "quillon/lib/image_file.hpp"

#include "quillon/lib/image_decode.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace quillon {

namespace {

// Encoded images larger than this are not images anyone draws.
constexpr std::uint64_t max_file_bytes = 512ull * 1024 * 1024;
// Enough for every header but a JPEG's behind a large Exif block.
constexpr std::size_t header_bytes = 64 * 1024;

// unique_ptr calls its deleter only for a non-null pointer, so a failed fopen never reaches
// fclose.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// The size is taken once, after the open, and bounds both the allocation and the read: bytes
// appended later are left out.
lumo::Result<std::vector<std::uint8_t>> read_bounded(const std::filesystem::path& path, const std::string& shown) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) return lumo::fail(fmt::format("cannot read {}: {}", shown, std::strerror(errno)));
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) return lumo::fail(fmt::format("cannot read {}: {}", shown, ec.message()));
    if (size > max_file_bytes) return lumo::fail(fmt::format("cannot read {}: file too large", shown));
    std::vector<std::uint8_t> bytes(size);
    // An empty file skips fread and gives an empty vector, which is a success here; refusing it is
    // left to decoding.
    const std::size_t got = bytes.empty() ? 0 : std::fread(bytes.data(), 1, bytes.size(), file.get());
    if (std::ferror(file.get())) return lumo::fail(fmt::format("cannot read {}: {}", shown, std::strerror(errno)));
    bytes.resize(got); // a file that shrank while we read it
    return bytes;
}

// Only name is lowercased, so suffix must be given in lower case: "Skin.TGA" matches ".tga", but
// nothing matches ".TGA".
bool ends_with_lower(std::string_view name, std::string_view suffix) {
    std::string text(name);
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text.ends_with(suffix);
}

} // namespace

lumo::Result<RgbaImage> load_image_file(const std::filesystem::path& path) {
    const std::string shown = path.string();
    auto bytes = read_bounded(path, shown);
    if (!bytes) return std::unexpected(bytes.error());
    return decode_image(*bytes, shown);
}

lumo::Result<RgbaImage> decode_image(std::span<const std::uint8_t> data, std::string_view name) {
    const std::string shown(name);
    const ImageFormat format = sniff_image_format(data);
    // A recognised WebP or BMP gets one attempt, and its error is final whatever the name says.
    if (format == ImageFormat::Webp || format == ImageFormat::Bmp) {
        auto image = format == ImageFormat::Webp ? decode_webp_rgba(data) : decode_bmp_tga_rgba(data);
        if (!image) return lumo::fail(fmt::format("{}: {}: {}", shown, format == ImageFormat::Webp ? "webp" : "bmp",
                                                  image.error().root()));
        return image;
    }
    if (format == ImageFormat::Unknown && ends_with_lower(shown, ".tga")) {
        auto image = decode_bmp_tga_rgba(data);
        if (!image) return lumo::fail(fmt::format("{}: tga: {}", shown, image.error().root()));
        return image;
    }

    // A known signature outranks the name: JPEG bytes in "bg.png" go to the JPEG decoder first.
    // Unknown bytes start with PNG only if the name ends in ".png".
    const bool png_first = format == ImageFormat::Png ||
                           (format == ImageFormat::Unknown && ends_with_lower(shown, ".png"));
    auto first = png_first ? decode_png_rgba(data) : decode_jpeg_rgba(data);
    if (first) return first;
    auto second = png_first ? decode_jpeg_rgba(data) : decode_png_rgba(data);
    if (second) return second;
    // The attempts may have run in either order, so the errors are matched back to their formats.
    // With JPEG tried first, first holds the JPEG error and second the PNG one.
    const auto& png_error = png_first ? first.error() : second.error();
    const auto& jpeg_error = png_first ? second.error() : first.error();
    return lumo::fail(fmt::format("{}: png: {}; jpeg: {}", shown, png_error.root(), jpeg_error.root()));
}

std::optional<ImageSize> read_image_file_size(const std::filesystem::path& path) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) return std::nullopt;
    std::vector<std::uint8_t> prefix(header_bytes);
    // Shrinks the prefix to what was read, so the header parser doesn't take the zero filling of a
    // short file for content.
    prefix.resize(std::fread(prefix.data(), 1, prefix.size(), file.get()));
    return encoded_image_size(prefix, ends_with_lower(path.string(), ".tga"));
}

} // namespace quillon
