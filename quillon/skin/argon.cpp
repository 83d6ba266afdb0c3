#include "quillon/skin/argon.hpp"

#include "quillon/lib/embedded.hpp"
#include "quillon/lib/image_decode.hpp"

#include <cstdio>
#include <cstdlib>

namespace quillon::skin {
namespace {

// The images are part of the program: one that does not decode is a broken build.
RgbaImage embedded_image(EmbeddedImage which) {
    auto image = decode_png_rgba(embedded_png(which));
    if (!image) {
        std::fprintf(stderr, "embedded argon png: %s\n", image.error().message().c_str());
        std::abort();
    }
    return std::move(*image);
}

} // namespace

ArgonSkin argon_skin() {
    ArgonSkin skin;
    skin.config = default_skin_config();
    skin.config.version = 2.7;
    skin.config.combo_colours = {colour_from_bytes(241, 116, 0), colour_from_bytes(0, 241, 53),
                                 colour_from_bytes(0, 82, 241),  colour_from_bytes(241, 0, 0),
                                 colour_from_bytes(232, 235, 0), colour_from_bytes(92, 0, 241)};
    // The same images the atlas embeds for its own keys.
    skin.textures = {ArgonTexture{"cursortrail", embedded_image(EmbeddedImage::CursorTrail), std::nullopt},
                     ArgonTexture{"repeat-edge-piece", embedded_image(EmbeddedImage::RepeatEdge), std::nullopt},
                     ArgonTexture{"approachcircle", embedded_image(EmbeddedImage::ApproachCircle), std::nullopt}};
    return skin;
}

std::optional<SkinValue> ArgonSkin::lookup(SkinLookup key) const {
    if (const auto* global = std::get_if<lookup::GlobalColour>(&key)) {
        if (global->colour == GlobalSkinColour::ComboColours) return SkinValue{combo_colours_of(config)};
        return std::nullopt;
    }
    if (const auto* combo = std::get_if<lookup::ComboColour>(&key)) {
        const auto colours = combo_colours_of(config);
        return SkinValue{colours[combo->index % colours.size()]};
    }
    return std::nullopt;
}

} // namespace quillon::skin
