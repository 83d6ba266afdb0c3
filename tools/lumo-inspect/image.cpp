// lumo-inspect image FILE --out OUT.png [--crop W:H] [--blur R] [--avatar]
// Loads an image as the renderer does, applies the background steps asked for (crop to an
// aspect ratio, three rounds of box blur, the rounded avatar) and writes the result.

#include "tools/lumo-inspect/command.hpp"

#include "quillon/lib/build_atlas.hpp"
#include "quillon/lib/crop_to_aspect.hpp"
#include "quillon/lib/image_file.hpp"
#include "quillon/lib/png_write.hpp"
#include "quillon/lib/round_avatar.hpp"

#include <charconv>

namespace {

// The whole text has to be a number. from_chars stops at the first character that is not a digit,
// so "16x" fails the end check, while empty text, a minus sign and a value beyond 32 bits fail
// through the error code.
bool parse_u32(std::string_view text, std::uint32_t& out) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc{} && end == text.data() + text.size();
}

int run_image(inspect::Args args) {
    std::optional<std::string> file, out_path;
    std::optional<float> aspect;
    std::optional<std::uint32_t> blur;
    bool avatar = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // An option given last, without its value, fails this test and ends in the unknown
        // argument branch, because a name starting with "--" is not taken as the file either.
        if (a == "--out" && i + 1 < args.size()) {
            out_path = args[++i];
        } else if (a == "--crop" && i + 1 < args.size()) {
            const std::string& v = args[++i];
            const auto colon = v.find(':');
            std::uint32_t w = 0, h = 0;
            // "16:9" splits at the colon into w = 16 and h = 9, an aspect of about 1.78. "16:9:1"
            // fails because the height part is then "9:1". Refusing zero keeps the division finite
            // and the aspect above zero.
            if (colon == std::string::npos || !parse_u32(std::string_view(v).substr(0, colon), w) ||
                !parse_u32(std::string_view(v).substr(colon + 1), h) || w == 0 || h == 0)
                return inspect::fail("--crop wants W:H, got " + v);
            aspect = static_cast<float>(w) / static_cast<float>(h);
        } else if (a == "--blur" && i + 1 < args.size()) {
            std::uint32_t r = 0;
            if (!parse_u32(args[++i], r) || r == 0) return inspect::fail("--blur wants a radius of at least 1");
            blur = r;
        } else if (a == "--avatar") {
            avatar = true;
        } else if (!file && !a.starts_with("--")) {
            file = a;
        } else {
            return inspect::fail("unknown argument: " + a);
        }
    }
    if (!file || !out_path) return inspect::fail("usage: image FILE --out OUT.png [--crop W:H] [--blur R] [--avatar]");

    auto loaded = quillon::load_image_file(*file);
    if (!loaded) return inspect::fail(loaded.error().message());
    quillon::RgbaImage image = std::move(*loaded);
    inspect::Json doc;
    // The size is noted before the steps below replace the image, so it is the loaded one;
    // out_width and out_height are read after them.
    doc["file"] = *file;
    doc["width"] = image.width;
    doc["height"] = image.height;
    // The order matters: cropping first means the blur works only on pixels that stay, and
    // rounding last keeps the blur from running over the rounded corners.
    if (aspect) image = quillon::crop_to_aspect(std::move(image), *aspect);
    if (blur) quillon::blur_image(image, *blur);
    if (avatar) image = quillon::round_avatar(image, 0.25f);
    auto written = quillon::write_png(*out_path, image.rgba, image.width, image.height);
    if (!written) return inspect::fail(written.error().message());
    doc["out"] = *out_path;
    doc["out_width"] = image.width;
    doc["out_height"] = image.height;
    return inspect::print(doc);
}

const inspect::Registration image_registration(
    "image", "FILE --out OUT.png [--crop W:H] [--blur R] [--avatar]", run_image);

} // namespace
