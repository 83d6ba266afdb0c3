#include "platform/host/tray_pixmap.hpp"

#include <fmt/format.h>
#include <png.h>

namespace lumo::host {

namespace {
// A tray icon is shown at a few dozen pixels; a larger picture is refused rather than sent whole
// over the bus every time a host asks for it.
constexpr png_uint_32 max_side = 1024;
} // namespace

Result<TrayPixmap> decode_tray_pixmap(std::span<const std::uint8_t> png) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&image, png.data(), png.size()) == 0) {
        return fail(fmt::format("托盘图标不是 PNG: {}", image.message));
    }
    if (image.width == 0 || image.height == 0 || image.width > max_side || image.height > max_side) {
        png_image_free(&image);
        return fail(fmt::format("托盘图标尺寸不可用: {}×{}", image.width, image.height));
    }
    // libpng's ARGB layout is exactly the bytes the item sends: A, R, G, B per pixel.
    image.format = PNG_FORMAT_ARGB;
    TrayPixmap out;
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.argb.resize(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, out.argb.data(), 0, nullptr) == 0) {
        const std::string message = image.message;
        png_image_free(&image);
        return fail("托盘图标解码失败: " + message);
    }
    return out;
}

} // namespace lumo::host
