#pragma once
// Gathering everything the scene draws into one atlas: fonts, counters, the embedded images,
// the background and its blurred copy, the avatar, the storyboard slots and the skin.

#include "platform/sys/error.hpp"
#include "quillon/lib/texture_atlas.hpp"
#include "quillon/skin/skin.hpp"

#include <optional>

namespace quillon {

struct StoryboardSlots {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool foreground = false;
};

// The blur radius of the background's copy, none when the image is too small to blur.
std::optional<std::uint32_t> background_blur_radius(std::uint32_t width, std::uint32_t height);

// Three rounds of horizontal and vertical box blur in place, one scratch buffer.
void blur_image(RgbaImage& image, std::uint32_t radius);

// The fixed inputs in packing order, and the five glyph tables in load order.
struct FixedInputs {
    std::vector<AtlasInput> inputs;
    std::array<FontGlyphs, 5> fonts;
};
lumo::Result<FixedInputs> gather_fixed_inputs(std::optional<RgbaImage> background, bool crop, float aspect,
                                              std::optional<RgbaImage> avatar, std::optional<StoryboardSlots> slots);

// A source without images, for drawing with no skin.
class NoSkinTextures final : public skin::AtlasTextureSource {
public:
    std::vector<skin::AtlasSkinImage> collect_atlas_textures() override { return {}; }
    void accept_atlas_entries(std::vector<skin::AtlasSkinEntry>) override {}
};

// The skin's images are packed after the fixed inputs, the i-th under AtlasKey::skin(i), and
// handed back with their packed sizes and scale 1.
// Fails only when even the fixed inputs cannot fit within max_side, or on broken embedded data.
lumo::Result<TextureAtlas> build_atlas(std::optional<RgbaImage> background, bool crop, float aspect,
                                       std::optional<RgbaImage> avatar, skin::AtlasTextureSource& skin,
                                       std::uint32_t max_side, std::optional<StoryboardSlots> slots);

} // namespace quillon
