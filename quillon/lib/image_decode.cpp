/*
 * Recognises image formats by their first bytes, reads sizes from headers and decodes PNG, JPEG,
 * WebP, BMP and TGA into 8-bit RGBA. Each decoder checks the dimensions against the shared limits
 * before it allocates the pixel buffer, so a tiny file cannot demand a huge image. libpng and
 * libjpeg report errors by jumping out of their calls, so their buffers belong to the calling
 * function and are released normally after the jump. Failures come back as error results carrying
 * a text.
 */
#include "quillon/lib/image_decode.hpp"

#include "quillon/lib/png_jump.hpp"

#include <fmt/format.h>
#include <jpeglib.h>
#include <png.h>
#include <stb/stb_image.h>
#include <webp/decode.h>

#include <csetjmp>
#include <cstring>
#include <string>

namespace quillon {

namespace {

lumo::Result<RgbaImage> too_large(std::uint64_t w, std::uint64_t h) {
    return lumo::fail(fmt::format("image too large: {}x{}", w, h));
}

// ---- PNG ------------------------------------------------------------------------------------

// Ancillary chunks (text, colour profiles, Exif) of real images stay far below this.
constexpr png_alloc_size_t max_png_chunk_bytes = 8 * 1024 * 1024;

// The caller must ensure that four bytes exist at this position. Widening before the shift keeps a
// high first byte out of the sign bit of int.
std::uint32_t png_be32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 | std::uint32_t{bytes[at + 2]} << 8 |
           bytes[at + 3];
}

// libpng allocates, and clears, a buffer as long as a text chunk claims before it reads the
// chunk, so a few bytes claiming 512 MiB would cost 512 MiB. A chunk that runs past the end of
// the bytes can never be read whole, so such a file is refused before libpng sees it.
bool png_chunks_fit(std::span<const std::uint8_t> bytes) {
    // Skips the signature. The caller has already recognised a PNG, so at least 8 bytes exist and
    // the subtraction below cannot wrap.
    std::size_t at = 8;
    while (bytes.size() - at >= 8) {
        const std::uint64_t length = png_be32(bytes, at);
        // A chunk is 4 bytes of length, 4 of type, the data and 4 of checksum. A 13-byte IHDR at 8
        // therefore puts the next chunk at 33. The 64-bit length keeps the addition from wrapping.
        if (length + 12 > bytes.size() - at) return false;
        if (std::memcmp(bytes.data() + at + 4, "IEND", 4) == 0) return true;
        at += 12 + length;
    }
    // Fewer than 8 bytes remain and no IEND was met; libpng is left to report the missing end.
    return true;
}

// libpng keeps pointers to this object and to its failure member, so it must stay in place until
// the read struct is destroyed.
struct PngReader {
    std::span<const std::uint8_t> bytes;
    std::size_t at = 0;
    PngJump failure;
};

void png_on_read(png_structp png, png_bytep out, png_size_t count) {
    auto* reader = static_cast<PngReader*>(png_get_io_ptr(png));
    // at never exceeds the size, so the subtraction cannot wrap. png_error does not return, so the
    // copy runs only when enough bytes are left.
    if (count > reader->bytes.size() - reader->at) png_error(png, "unexpected end of file");
    std::memcpy(out, reader->bytes.data() + reader->at, count);
    reader->at += count;
}

const char* png_colour_name(int type) {
    switch (type) {
    case PNG_COLOR_TYPE_GRAY: return "Grayscale";
    case PNG_COLOR_TYPE_GRAY_ALPHA: return "GrayscaleAlpha";
    case PNG_COLOR_TYPE_RGB: return "Rgb";
    case PNG_COLOR_TYPE_RGBA: return "Rgba";
    case PNG_COLOR_TYPE_PALETTE: return "Indexed";
    default: return "Unknown";
    }
}

// Plain locals only between setjmp and longjmp; the buffers live in `out` and `rows`, which are
// owned by the caller.
bool png_read_all(PngReader& reader, RgbaImage& out, std::vector<png_bytep>& rows, std::string& refusal) {
    // Errors have two outlets: refusal for images turned down here, and reader.failure for errors
    // raised inside libpng. The caller looks at refusal first.
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, &reader.failure, png_jump_on_error, png_ignore_warning);
    if (!png) {
        reader.failure.error = "png: out of memory";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        reader.failure.error = "png: out of memory";
        return false;
    }
    // Later libpng errors land here, so this must come before the first call that reads data. png
    // and info are set before it and not reassigned until they are destroyed, which keeps their
    // values defined after the jump.
    if (setjmp(reader.failure.jump)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &reader, png_on_read);
    // This bounds each side while the header is read; the limit on total pixels needs the separate
    // check below.
    png_set_user_limits(png, max_image_side, max_image_side);
    // Compressed text and colour profiles inflate to this much at most.
    png_set_chunk_malloc_max(png, max_png_chunk_bytes);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    if (!image_size_allowed(width, height)) {
        refusal = fmt::format("image too large: {}x{}", width, height);
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    // libpng itself turns every colour type into 8-bit RGBA, so the rows are read straight into
    // the image: palette to RGB(A), transparency chunk to alpha, low depths to 8 bits, 16 bits
    // keep the high byte, grey to RGB, an opaque alpha where the file has none.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    // Makes png_read_image run every pass of an interlaced file, so the rows are complete when it
    // returns.
    png_set_interlace_handling(png);
    // Must follow the transformations above: only then do the type, depth and row length describe
    // the converted output instead of the file.
    png_read_update_info(png, info);
    const int type = png_get_color_type(png, info);
    const int depth = png_get_bit_depth(png, info);
    const std::size_t row_bytes = png_get_rowbytes(png, info);
    // The image is declared as width * 4 bytes per row, so any other converted layout is refused
    // before pixels are stored.
    if (type != PNG_COLOR_TYPE_RGBA || depth != 8 || row_bytes != std::size_t{width} * 4) {
        refusal = fmt::format("unsupported png colour type {} depth {}", png_colour_name(type), depth);
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    out.rgba.resize(row_bytes * height);
    rows.resize(height);
    // The pointers lead into out.rgba, which must not be resized until reading ends. At width 100
    // a row takes 400 bytes, so row 3 starts at byte 1200.
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = out.rgba.data() + y * row_bytes;
    png_read_image(png, rows.data());
    // Reads the chunks after the pixels as well; a fatal error there still jumps to the failure
    // path and discards the image.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    out.width = width;
    out.height = height;
    return true;
}

// ---- JPEG -----------------------------------------------------------------------------------

struct JpegError {
    // Must stay the first member: libjpeg knows only this part, and jpeg_on_error casts its
    // address back to the whole JpegError.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// libjpeg does not allow this handler to return, so it stores the text and jumps back to
// jpeg_read_all.
void jpeg_on_error(j_common_ptr info) {
    auto* error = reinterpret_cast<JpegError*>(info->err);
    info->err->format_message(info, error->message);
    std::longjmp(error->jump, 1);
}

// Drops warnings and traces, so data that libjpeg merely warns about still yields an image.
void jpeg_on_message(j_common_ptr, int) {}

const char* jpeg_space_name(J_COLOR_SPACE space) {
    switch (space) {
    case JCS_CMYK:
    case JCS_YCCK: return "CMYK32";
    default: return "Unknown";
    }
}

// frame comes from the caller because a longjmp must not skip the destructor of a vector created
// in here.
bool jpeg_read_all(std::span<const std::uint8_t> bytes, RgbaImage& out, std::vector<std::uint8_t>& frame,
                   std::string& error_text) {
    jpeg_decompress_struct info{};
    JpegError error{};
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jpeg_on_error;
    error.manager.emit_message = jpeg_on_message;
    // Set before jpeg_create_decompress, which can already fail. info is zeroed, so destroying it
    // at that point finds no memory manager to release.
    if (setjmp(error.jump)) {
        error_text = error.message;
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
        error_text = "jpeg missing info";
        jpeg_destroy_decompress(&info);
        return false;
    }
    if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK) {
        error_text = fmt::format("unsupported jpeg pixel format {}", jpeg_space_name(info.jpeg_color_space));
        jpeg_destroy_decompress(&info);
        return false;
    }
    if (info.data_precision != 8) {
        error_text = "unsupported jpeg pixel format L16";
        jpeg_destroy_decompress(&info);
        return false;
    }
    // Checked between the header and jpeg_start_decompress, before libjpeg sets up its working
    // buffers for the full image.
    if (!image_size_allowed(info.image_width, info.image_height)) {
        error_text = fmt::format("image too large: {}x{}", info.image_width, info.image_height);
        jpeg_destroy_decompress(&info);
        return false;
    }
    const bool grey = info.jpeg_color_space == JCS_GRAYSCALE;
    // Must be set after the header is read, which fills in defaults, and before decompression
    // starts. libjpeg then converts YCbCr to RGB itself, leaving one or three channels.
    info.out_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(&info);
    const std::size_t width = info.output_width;
    const std::size_t height = info.output_height;
    const std::size_t channels = static_cast<std::size_t>(info.output_components);
    frame.assign(width * height * channels, 0);
    // libjpeg advances output_scanline with each row it delivers, so the target row is worked out
    // afresh every time.
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = frame.data() + std::size_t{info.output_scanline} * width * channels;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);

    out.width = static_cast<std::uint32_t>(width);
    out.height = static_cast<std::uint32_t>(height);
    out.rgba.resize(width * height * 4);
    const std::uint8_t* src = frame.data();
    std::uint8_t* dst = out.rgba.data();
    // The two pointers move by different steps, one or three bytes in and four out. A grey sample
    // of 90 becomes 90, 90, 90, 255.
    for (std::size_t i = 0; i < width * height; ++i, src += channels, dst += 4) {
        if (grey) {
            dst[0] = dst[1] = dst[2] = src[0];
        } else {
            dst[0] = src[0], dst[1] = src[1], dst[2] = src[2];
        }
        dst[3] = 255;
    }
    return true;
}

// ---- Sizes from headers ------------------------------------------------------------------

std::uint32_t be16(std::span<const std::uint8_t> bytes, std::size_t at) {
    return std::uint32_t{bytes[at]} << 8 | bytes[at + 1];
}

// Walks the marker segments to the first start-of-frame header, as libjpeg reads it.
std::optional<ImageSize> jpeg_frame_size(std::span<const std::uint8_t> b) {
    // Starts behind the two-byte start-of-image marker, which the caller has already recognised.
    std::size_t at = 2;
    while (at + 1 < b.size()) {
        if (b[at] != 0xFF) return std::nullopt;
        const std::uint8_t marker = b[at + 1];
        if (marker == 0xFF) { // fill byte
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) { // no length follows
            at += 2;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA || at + 4 > b.size()) return std::nullopt; // no frame before the scan
        // C4, C8 and CC lie within the frame range but mark Huffman tables, a reserved extension
        // and arithmetic conditioning, so they carry no size.
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            // The frame header holds marker, length and one precision byte, then the height at
            // offset 5 and the width at 7, which makes 9 bytes needed.
            if (at + 9 > b.size()) return std::nullopt;
            return ImageSize{be16(b, at + 7), be16(b, at + 5)};
        }
        // The length includes its own two bytes but not the marker: a segment at 2 with length 16
        // is followed by one at 20. If that lies beyond the prefix, the loop ends without a size.
        at += 2 + be16(b, at + 2);
    }
    return std::nullopt;
}

} // namespace

// Both sides are checked first, so the product is formed only from bounded values and cannot
// overflow. A zero side passes.
bool image_size_allowed(std::uint64_t width, std::uint64_t height) {
    return width <= max_image_side && height <= max_image_side && width * height <= max_image_pixels;
}

// Each test checks the length before reading. TGA has no leading signature, so it comes out as
// Unknown, like unrecognised data.
ImageFormat sniff_image_format(std::span<const std::uint8_t> b) {
    static constexpr std::uint8_t png_magic[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (b.size() >= 8 && std::memcmp(b.data(), png_magic, 8) == 0) return ImageFormat::Png;
    if (b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return ImageFormat::Jpeg;
    if (b.size() >= 12 && std::memcmp(b.data(), "RIFF", 4) == 0 && std::memcmp(b.data() + 8, "WEBP", 4) == 0)
        return ImageFormat::Webp;
    if (b.size() >= 2 && b[0] == 'B' && b[1] == 'M') return ImageFormat::Bmp;
    return ImageFormat::Unknown;
}

// Works on a prefix of the file and returns none when the header is not fully inside it. tga says
// that unrecognised bytes may be tried as TGA, which cannot be told from the content here.
std::optional<ImageSize> encoded_image_size(std::span<const std::uint8_t> prefix, bool tga) {
    const ImageFormat format = sniff_image_format(prefix);
    if (format == ImageFormat::Png) {
        // IHDR must be the first chunk: its type sits at 12, behind the 8-byte signature and the
        // length, with the width at 16 and the height at 20.
        if (prefix.size() < 24 || std::memcmp(prefix.data() + 12, "IHDR", 4) != 0) return std::nullopt;
        return ImageSize{png_be32(prefix, 16), png_be32(prefix, 20)};
    }
    if (format == ImageFormat::Jpeg) return jpeg_frame_size(prefix);
    if (format == ImageFormat::Webp) {
        int w = 0, h = 0;
        if (!WebPGetInfo(prefix.data(), prefix.size(), &w, &h)) return std::nullopt;
        return ImageSize{static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)};
    }
    if (format == ImageFormat::Bmp || (format == ImageFormat::Unknown && tga)) {
        // stb takes the length as an int, so larger inputs are turned away before the cast.
        if (prefix.size() > static_cast<std::size_t>(INT32_MAX)) return std::nullopt;
        int w = 0, h = 0, channels = 0;
        if (!stbi_info_from_memory(reinterpret_cast<const stbi_uc*>(prefix.data()), static_cast<int>(prefix.size()),
                                   &w, &h, &channels))
            return std::nullopt;
        return ImageSize{static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)};
    }
    return std::nullopt;
}

lumo::Result<RgbaImage> decode_png_rgba(std::span<const std::uint8_t> bytes) {
    // The size is refused from the header itself, before the decoder reads anything else.
    if (sniff_image_format(bytes) == ImageFormat::Png && bytes.size() >= 24 && std::memcmp(bytes.data() + 12, "IHDR", 4) == 0) {
        const auto width = png_be32(bytes, 16);
        const auto height = png_be32(bytes, 20);
        if (!image_size_allowed(width, height)) return too_large(width, height);
    }
    // The format test also guarantees the 8 bytes that png_chunks_fit relies on. Bytes that are
    // not a PNG go on to libpng, which rejects them.
    if (sniff_image_format(bytes) == ImageFormat::Png && !png_chunks_fit(bytes)) {
        return lumo::fail("a chunk runs past the end of the file");
    }
    PngReader reader;
    reader.bytes = bytes;
    RgbaImage out;
    std::vector<png_bytep> rows;
    std::string refusal;
    // refusal stays empty when libpng itself failed, and the text is then in reader.failure.error.
    if (!png_read_all(reader, out, rows, refusal)) return lumo::fail(refusal.empty() ? reader.failure.error : refusal);
    return out;
}

lumo::Result<RgbaImage> decode_jpeg_rgba(std::span<const std::uint8_t> bytes) {
    RgbaImage out;
    std::vector<std::uint8_t> frame;
    std::string error;
    if (bytes.empty()) return lumo::fail("jpeg missing info");
    if (!jpeg_read_all(bytes, out, frame, error)) return lumo::fail(error);
    return out;
}

lumo::Result<RgbaImage> decode_webp_rgba(std::span<const std::uint8_t> bytes) {
    int w = 0, h = 0;
    if (!WebPGetInfo(bytes.data(), bytes.size(), &w, &h)) return lumo::fail("invalid webp header");
    if (!image_size_allowed(static_cast<std::uint64_t>(w), static_cast<std::uint64_t>(h))) return too_large(w, h);
    RgbaImage out;
    out.width = static_cast<std::uint32_t>(w);
    out.height = static_cast<std::uint32_t>(h);
    out.rgba.resize(std::size_t(out.width) * out.height * 4);
    // Rows are packed without padding, matching the buffer size just allocated.
    const int stride = w * 4;
    if (!WebPDecodeRGBAInto(bytes.data(), bytes.size(), out.rgba.data(), out.rgba.size(), stride))
        return lumo::fail("webp decoding failed");
    return out;
}

lumo::Result<RgbaImage> decode_bmp_tga_rgba(std::span<const std::uint8_t> bytes) {
    if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) return lumo::fail("file too large");
    const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
    const int length = static_cast<int>(bytes.size());
    int w = 0, h = 0, channels = 0;
    if (!stbi_info_from_memory(data, length, &w, &h, &channels)) return lumo::fail(stbi_failure_reason());
    // The header probe comes first so that an oversized image is refused before stb allocates and
    // decodes it.
    if (!image_size_allowed(static_cast<std::uint64_t>(w), static_cast<std::uint64_t>(h))) return too_large(w, h);
    // The final 4 forces RGBA output, while channels still reports what the file holds, so the
    // copy below must not use it as a stride.
    stbi_uc* pixels = stbi_load_from_memory(data, length, &w, &h, &channels, 4);
    if (!pixels) return lumo::fail(stbi_failure_reason());
    RgbaImage out;
    out.width = static_cast<std::uint32_t>(w);
    out.height = static_cast<std::uint32_t>(h);
    out.rgba.assign(pixels, pixels + std::size_t(out.width) * out.height * 4);
    // stb owns the decoded buffer, so it is released through stb once the pixels have been copied.
    stbi_image_free(pixels);
    return out;
}

} // namespace quillon
