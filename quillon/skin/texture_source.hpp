#pragma once
// What the atlas builder needs of a skin: its gameplay images in, their atlas keys back.

#include "quillon/lib/atlas_key.hpp"
#include "quillon/lib/rgba_image.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace quillon {

struct SkinTexture {
    std::string name;
    RgbaImage image;
};

struct AtlasSkinEntry {
    std::string name;
    AtlasKey key;          // AtlasKey::skin(i), i the texture's place in the collected list
    std::uint32_t width;   // as packed, after any shrinking
    std::uint32_t height;
    float scale = 1.0f;
    friend bool operator==(const AtlasSkinEntry&, const AtlasSkinEntry&) = default;
};

class AtlasTextureSource {
public:
    virtual ~AtlasTextureSource() = default;
    // The skin's gameplay element images in a fixed order; the position numbers the key.
    virtual std::vector<SkinTexture> collect_atlas_textures() = 0;
    // After packing: one entry per collected image, in the collected order.
    virtual void accept_atlas_entries(std::vector<AtlasSkinEntry> entries) = 0;
};

// A source without textures, for drawing with no skin.
class NoSkinTextures final : public AtlasTextureSource {
public:
    std::vector<SkinTexture> collect_atlas_textures() override { return {}; }
    void accept_atlas_entries(std::vector<AtlasSkinEntry>) override {}
};

} // namespace quillon
