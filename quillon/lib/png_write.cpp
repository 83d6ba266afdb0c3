/*
 * Writes one 8-bit PNG from a caller's pixel buffer through libpng and C stdio. The public
 * function checks the buffer, owns the stream and turns failures into text; the helper owns the
 * libpng structs and only reports success. They share a PngJump, which carries the error text out
 * of libpng's callback.
 */
#include "quillon/lib/png_write.hpp"

#include "quillon/lib/png_jump.hpp"

#include <fmt/format.h>
#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>

namespace quillon {

namespace {

// state lives in the caller, so the message outlasts the jump. Keep locals with destructors out of
// this function, since longjmp would bypass them.
bool encode(std::FILE* file, PngJump& state, const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height,
            int colour_type, std::size_t stride) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, png_jump_on_error, png_ignore_warning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    // libpng errors raised below land here a second time with a nonzero value. png and info are
    // set before setjmp and not changed until the final destroy, so both are still valid for the
    // cleanup.
    if (!info || setjmp(state.jump)) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, colour_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (std::uint32_t y = 0; y < height; ++y) png_write_row(png, pixels + std::size_t{y} * stride);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

lumo::Result<void> write_png(const std::filesystem::path& path, std::span<const std::uint8_t> pixels,
                             std::uint32_t width, std::uint32_t height, PngColour colour) {
    const std::size_t bpp = colour == PngColour::Rgba ? 4 : 2;
    // Checked before fopen, because "wb" would already have truncated an existing file. A 100 x 50
    // image needs 20000 bytes as Rgba and 10000 as GreyAlpha; surplus bytes are ignored.
    if (width == 0 || height == 0 || pixels.size() < std::size_t{width} * height * bpp)
        return lumo::fail(fmt::format("cannot write {}: image is empty or short", path.string()));
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return lumo::fail(fmt::format("cannot write {}: {}", path.string(), std::strerror(errno)));
    // setvbuf must come before any output, and the buffer must live until fclose; thread_local
    // keeps parallel writers from sharing it.
    static thread_local char buffer[8192];
    std::setvbuf(file, buffer, _IOFBF, sizeof buffer);
    PngJump state;
    const bool ok = encode(file, state, pixels.data(), width, height,
                           colour == PngColour::Rgba ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_GRAY_ALPHA,
                           std::size_t{width} * bpp);
    // Closes the stream on failure too. Buffered bytes may reach the disk only now, so a full disk
    // can show up here after a successful encode.
    const bool closed = std::fclose(file) == 0;
    if (!ok) return lumo::fail(fmt::format("cannot write {}: {}", path.string(), state.error));
    if (!closed) return lumo::fail(fmt::format("cannot write {}: {}", path.string(), std::strerror(errno)));
    return {};
}

} // namespace quillon
