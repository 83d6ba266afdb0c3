/*
 * Builds the built-in skin's data in code, painting its three small images from formulas, and
 * answers colour lookups from its configuration. The image helpers share one painter that turns
 * distance from the centre into opacity. A lookup for anything but combo colours gives nothing,
 * which leaves the choice to the caller.
 */
#include "quillon/skin/argon.hpp"

#include <algorithm>
#include <cmath>
#include <functional>

namespace quillon::skin {
namespace {

// Fills a square image from a coverage function of the distance to its centre, in white.
RgbaImage radial_image(std::uint32_t size, const std::function<float(float)>& alpha_at) {
    RgbaImage image;
    image.width = size;
    image.height = size;
    image.rgba.resize(std::size_t{size} * size * 4);
    const float centre = size / 2.0f;
    for (std::uint32_t y = 0; y < size; ++y) {
        for (std::uint32_t x = 0; x < size; ++x) {
            // Distances run from pixel centres, hence the half: in the 10-pixel dot the four
            // middle pixels lie about 0.71 from the centre and get alpha 219.
            const float d = std::hypot(x + 0.5f - centre, y + 0.5f - centre);
            const float a = std::clamp(alpha_at(d), 0.0f, 1.0f);
            auto* p = &image.rgba[(std::size_t{y} * size + x) * 4];
            p[0] = p[1] = p[2] = 255;
            p[3] = static_cast<std::uint8_t>(std::lround(a * 255.0f));
        }
    }
    return image;
}

// A soft dot.
RgbaImage cursor_trail() {
    return radial_image(10, [](float d) { return 1.0f - d / 5.0f; });
}

// A ring of `thickness` pixels at `radius`, with a pixel of soft edge each side.
RgbaImage ring(std::uint32_t size, float radius, float thickness) {
    // For radius 88 and thickness 16 the coverage is full from 80.5 to 95.5 and falls to zero at
    // 79.5 and 96.5; the clamp in `radial_image` cuts the rest.
    return radial_image(size, [=](float d) { return thickness / 2.0f + 0.5f - std::abs(d - radius); });
}

} // namespace

ArgonSkin argon_skin() {
    ArgonSkin skin;
    skin.config = default_skin_config();
    skin.config.version = 2.7;
    skin.config.combo_colours = {colour_from_bytes(241, 116, 0), colour_from_bytes(0, 241, 53),
                                 colour_from_bytes(0, 82, 241),  colour_from_bytes(241, 0, 0),
                                 colour_from_bytes(232, 235, 0), colour_from_bytes(92, 0, 241)};
    skin.textures = {ArgonTexture{"cursortrail", cursor_trail(), std::nullopt},
                     ArgonTexture{"repeat-edge-piece", ring(200, 88.0f, 16.0f), std::nullopt},
                     ArgonTexture{"approachcircle", ring(256, 120.0f, 10.0f), std::nullopt}};
    return skin;
}

std::optional<SkinValue> ArgonSkin::lookup(SkinLookup key) const {
    if (const auto* global = std::get_if<lookup::GlobalColour>(&key)) {
        if (global->colour == GlobalSkinColour::ComboColours) return SkinValue{combo_colours_of(config)};
        return std::nullopt;
    }
    if (const auto* combo = std::get_if<lookup::ComboColour>(&key)) {
        const auto colours = combo_colours_of(config);
        // The list is never empty, so the remainder is defined; with the six colours set above,
        // index 7 wraps to the second.
        return SkinValue{colours[combo->index % colours.size()]};
    }
    return std::nullopt;
}

} // namespace quillon::skin
