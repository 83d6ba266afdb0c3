#pragma once
// A loaded skin: the built-in skin, and in front of it an optional skin folder. The drawers, the
// HUD, the hitsound loader and the game model see it as a `SkinProvider`; the atlas builder sees
// it as an `AtlasTextureSource`. Whatever the folder lacks falls back to the built-in skin.

#include "platform/sys/error.hpp"
#include "quillon/skin/argon.hpp"
#include "quillon/skin/config.hpp"
#include "quillon/skin/file_index.hpp"
#include "quillon/skin/lookup.hpp"
#include "quillon/skin/texture.hpp"

#include <filesystem>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillon::skin {

class SkinProvider {
public:
    virtual ~SkinProvider() = default;

    virtual std::string name() const = 0;
    virtual const SkinConfig& config() const = 0;
    // Whether a skin folder stands behind this provider.
    virtual bool is_legacy() const = 0;
    virtual std::optional<SkinTexture> texture(std::string_view name) const = 0;
    // A folder part may fill a cache here: a provider is used by one thread at a time.
    virtual std::optional<SkinValue> lookup(SkinLookup key) const = 0;
    // The sound file of a hitsound sample; nothing is opened.
    virtual std::optional<std::filesystem::path> sample(std::string_view name) const = 0;
};

class AtlasTextureSource {
public:
    virtual ~AtlasTextureSource() = default;

    // The images to pack, in a fixed order: the i-th gets the atlas key Skin(i).
    virtual std::vector<AtlasSkinImage> collect_atlas_textures() = 0;
    // After packing: one entry per collected image, in the collected order.
    virtual void accept_atlas_entries(std::vector<AtlasSkinEntry> entries) = 0;
};

// What a skin folder adds to the provider interface, for the skin that carries it.
class LegacyPart : public SkinProvider {
public:
    // Whether the name (lower-cased, '\' as '/') is the key of one of the folder's images.
    virtual bool has_image_file(std::string_view name) const = 0;
    // The folder's gameplay element images, as the atlas should take them.
    virtual std::vector<AtlasSkinImage> gameplay_elements() const = 0;
    // Replaces the table of the folder's images that are in the atlas.
    virtual void replace_textures(std::vector<AtlasSkinEntry> entries) = 0;
    // The folder's image and sound files by file key; a part that keeps no index has none.
    virtual const FileIndex& image_files() const { return no_files(); }
    virtual const FileIndex& sound_files() const { return no_files(); }

    static const FileIndex& no_files();
};

// The number fonts of a skin; the number is the font's tag.
enum class NumberFont : std::uint8_t { ScoreEntry = 0, Score = 1, Combo = 2, HitCircle = 3 };

class Skin final : public SkinProvider, public AtlasTextureSource {
public:
    // The built-in skin alone.
    Skin();
    Skin(ArgonSkin argon, std::unique_ptr<LegacyPart> legacy);

    Skin(Skin&&) noexcept = default;
    Skin& operator=(Skin&&) noexcept = default;

    std::string name() const override;
    const SkinConfig& config() const override;
    bool is_legacy() const override { return legacy_ != nullptr; }
    std::optional<SkinTexture> texture(std::string_view name) const override;
    std::optional<SkinValue> lookup(SkinLookup key) const override;
    std::optional<std::filesystem::path> sample(std::string_view name) const override;

    std::vector<AtlasSkinImage> collect_atlas_textures() override;
    void accept_atlas_entries(std::vector<AtlasSkinEntry> entries) override;

    // The glyph prefix of a number font: the provider's text of its prefix setting unchanged, or
    // the font's default ("scoreentry", "score", "score", "default").
    static std::string setting_text(const SkinProvider& provider, NumberFont font);
    // The glyph overlap of a number font: the provider's answer to its overlap setting as an
    // f32, or the font's default (1, 0, 0, -2).
    static float setting_number(const SkinProvider& provider, NumberFont font);

    const ArgonSkin& argon() const { return argon_; }
    // The folder part, for drawers that want the folder's own element and nothing else.
    const LegacyPart* legacy() const { return legacy_.get(); }
    // The folder's files by file key (empty without a folder): a storyboard that uses skin
    // sprites gets a copy.
    const FileIndex& image_files() const;
    const FileIndex& sound_files() const;

private:
    ArgonSkin argon_;
    std::unique_ptr<LegacyPart> legacy_;
};

// The built-in skin, with the skin folder in front of it when one is given. A folder that loads
// is announced by one line on standard error (`skin_load_line`); a folder that does not gives
// its error unchanged and prints nothing.
lumo::Result<Skin> load_skin(const std::optional<std::filesystem::path>& folder);

// skin: "{name}" (legacy v{version}, {n} texture files) - missing elements fall back to argon
std::string skin_load_line(const SkinProvider& folder, std::size_t image_files);

} // namespace quillon::skin
