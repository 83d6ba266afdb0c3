// Image bytes from outside: every decoder must refuse or decode, never crash or over-allocate.

#include "quillon/lib/image_decode.hpp"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    (void)quillon::decode_png_rgba(bytes);
    (void)quillon::decode_jpeg_rgba(bytes);
    (void)quillon::decode_webp_rgba(bytes);
    (void)quillon::decode_bmp_tga_rgba(bytes);
    (void)quillon::encoded_image_size(bytes, false);
    (void)quillon::encoded_image_size(bytes, true);
    return 0;
}
