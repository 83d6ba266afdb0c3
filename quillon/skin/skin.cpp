#include "quillon/skin/skin.hpp"

#include "quillon/skin/legacy.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <set>

namespace quillon::skin {

Skin::Skin() : argon_(argon_skin()) {}

Skin::Skin(ArgonSkin argon, std::unique_ptr<LegacyPart> legacy) : argon_(std::move(argon)), legacy_(std::move(legacy)) {}

std::string Skin::name() const { return legacy_ ? legacy_->name() : std::string(argon_name); }

const SkinConfig& Skin::config() const { return legacy_ ? legacy_->config() : argon_.config; }

std::optional<SkinTexture> Skin::texture(std::string_view name) const {
    if (legacy_) {
        if (auto found = legacy_->texture(name)) return found;
    }
    // Exact, case-sensitive names only: the built-in images have no "@2x" forms.
    for (const auto& t : argon_.textures) {
        if (t.name == name) return t.slot;
    }
    return std::nullopt;
}

std::optional<SkinValue> Skin::lookup(SkinLookup key) const {
    if (legacy_) {
        if (auto found = legacy_->lookup(key)) return found;
    }
    return argon_.lookup(std::move(key));
}

std::optional<std::filesystem::path> Skin::sample(std::string_view name) const {
    return legacy_ ? legacy_->sample(name) : std::nullopt;
}

std::vector<AtlasSkinImage> Skin::collect_atlas_textures() {
    std::vector<AtlasSkinImage> images;
    if (legacy_) images = legacy_->gameplay_elements();
    std::set<std::string, std::less<>> names;
    for (const auto& image : images) names.insert(image.name);
    // A folder image under a built-in name replaces the built-in image; an "@2x" form does not.
    for (const auto& t : argon_.textures) {
        if (!names.contains(t.name)) images.push_back({std::string(t.name), t.image});
    }
    return images;
}

void Skin::accept_atlas_entries(std::vector<AtlasSkinEntry> entries) {
    for (const auto& entry : entries) {
        for (auto& t : argon_.textures) {
            if (t.name == entry.name) t.slot = entry.texture;
        }
    }
    if (legacy_) {
        std::erase_if(entries, [&](const AtlasSkinEntry& e) { return !legacy_->has_image_file(e.name); });
        legacy_->replace_textures(std::move(entries));
    }
}

const FileIndex& LegacyPart::no_files() {
    static const FileIndex none;
    return none;
}

const FileIndex& Skin::image_files() const { return legacy_ ? legacy_->image_files() : LegacyPart::no_files(); }
const FileIndex& Skin::sound_files() const { return legacy_ ? legacy_->sound_files() : LegacyPart::no_files(); }

std::string skin_load_line(const SkinProvider& folder, std::size_t image_files) {
    // fmt writes a double in its shortest form that reads back, without a fraction when whole.
    return fmt::format("skin: \"{}\" (legacy v{}, {} texture files) - missing elements fall back to argon",
                       folder.name(), folder.config().version.value_or(2.7), image_files);
}

lumo::Result<Skin> load_skin(const std::optional<std::filesystem::path>& folder) {
    if (!folder) return Skin();
    auto legacy = LegacySkin::load(*folder);
    if (!legacy) return std::unexpected(std::move(legacy.error()));
    fmt::print(stderr, "{}\n", skin_load_line(*legacy, legacy->images().size()));
    return Skin(argon_skin(), std::make_unique<LegacySkin>(std::move(*legacy)));
}

} // namespace quillon::skin
