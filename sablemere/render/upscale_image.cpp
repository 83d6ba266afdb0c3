/*
 * Carries a decoded image through the GPU and back, from a staging texture through a short-lived
 * Upscaler to a read-back, with every GPU failure going through one lambda that logs the step and
 * gives the caller's image back.
 */
#include "sablemere/render/upscale_image.hpp"

#include "platform/sys/log.hpp"
#include "sablemere/render/upscaler.hpp"

namespace sablemere::render {
namespace {

// Releases the staging texture on every way out.
struct Staging {
    lumo::gpu::Device& device;
    lumo::gpu::Texture texture;
    ~Staging() {
        if (texture) device.destroy(texture);
    }
};

} // namespace

quillon::RgbaImage upscale_image(lumo::gpu::Device& device, quillon::RgbaImage image, quillon::UpscaleMode mode,
                                 std::uint32_t target_width, std::uint32_t target_height) {
    if (image.height > target_height || image.width > target_width || mode.kind == quillon::UpscaleMode::Kind::Off ||
        image.width == 0 || image.height == 0)
        return image;
    // Moves the image out, so a call has to be the function's last act; the log line comes first
    // because it still reads the image's size.
    const auto failed = [&](std::string_view step, const lumo::Error& error) {
        lumo::log::error(upscale_log_target, "upscale_image {}x{} -> {}x{} ({}): {}: {}", image.width, image.height,
                         target_width, target_height, quillon::to_string(mode), step, error.message());
        return std::move(image);
    };
    auto texture = device.create_texture({"upscale_image staging", image.width, image.height});
    if (!texture) return failed("staging texture", texture.error());
    Staging staging{device, *texture};
    if (auto written = device.write_texture(staging.texture, image.rgba); !written)
        return failed("upload", written.error());

    // Its destructor destroys the output texture, so the read-back happens while it is in scope.
    // Declared after the staging guard, it is also torn down before it.
    Upscaler upscaler(device, mode);
    auto output = upscaler.run(staging.texture, target_width, target_height);
    if (!output) return failed("upscale", output.error());
    auto pixels = device.read_pixels(output->texture);
    if (!pixels) return failed("read-back", pixels.error());
    return quillon::RgbaImage{std::move(*pixels), target_width, target_height};
}

} // namespace sablemere::render
