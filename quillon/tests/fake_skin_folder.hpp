#pragma once
// A skin folder made up in a test: a folder part that holds exactly the images and skin.ini
// values each case gives. Image i of the list gets the atlas key Skin(i) and the size
// (10 + i) × (20 + i); a name ending in "@2x" is a double-resolution image.

#include "quillon/skin/argon.hpp"
#include "quillon/skin/legacy.hpp"
#include "quillon/skin/skin.hpp"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quillon::testing {

using skin::SkinValue;
namespace lookup = skin::lookup;

class FakeFolder final : public skin::LegacyPart {
public:
    FakeFolder(std::vector<std::string> images, std::map<std::string, std::string> general,
               std::map<std::string, skin::Colour> colours = {})
        : general_(std::move(general)), colours_(std::move(colours)) {
        for (std::uint32_t i = 0; i < images.size(); ++i) {
            const bool double_size = images[i].ends_with("@2x");
            const std::string name = double_size ? images[i].substr(0, images[i].size() - 3) : images[i];
            textures_[name] = {i, 10 + i, 20 + i, double_size ? 2.0f : 1.0f};
        }
    }

    std::string name() const override { return "fake"; }
    const skin::SkinConfig& config() const override { return config_; }
    bool is_legacy() const override { return true; }
    std::optional<skin::SkinTexture> texture(std::string_view name) const override {
        ++texture_calls;
        auto it = textures_.find(std::string(name));
        if (it == textures_.end()) return std::nullopt;
        return it->second;
    }
    std::optional<SkinValue> lookup(skin::SkinLookup key) const override {
        if (const auto* s = std::get_if<lookup::Setting>(&key)) return raw(std::string(skin_setting_key(s->setting)));
        if (const auto* n = std::get_if<lookup::NamedSetting>(&key)) return raw(n->name);
        if (const auto* c = std::get_if<lookup::CustomColour>(&key)) {
            auto it = colours_.find(c->name);
            if (it != colours_.end()) return SkinValue{it->second};
            // A colour named among the text values answers that text: a value that is no colour.
            return raw(c->name);
        }
        return std::nullopt;
    }
    std::optional<std::filesystem::path> sample(std::string_view) const override { return std::nullopt; }
    bool has_image_file(std::string_view name) const override { return textures_.contains(std::string(name)); }
    std::vector<skin::AtlasSkinImage> gameplay_elements() const override { return {}; }
    void replace_textures(std::vector<skin::AtlasSkinEntry>) override {}

    mutable int texture_calls = 0;

private:
    std::optional<SkinValue> raw(const std::string& key) const {
        auto it = general_.find(key);
        if (it == general_.end()) return std::nullopt;
        return SkinValue{skin::value::RawText{it->second}};
    }

    std::map<std::string, skin::SkinTexture> textures_;
    std::map<std::string, std::string> general_;
    std::map<std::string, skin::Colour> colours_;
    skin::SkinConfig config_;
};

inline skin::Skin folder_skin(std::vector<std::string> images, std::map<std::string, std::string> general = {},
                       std::map<std::string, skin::Colour> colours = {}) {
    return skin::Skin(skin::argon_skin(),
                      std::make_unique<FakeFolder>(std::move(images), std::move(general), std::move(colours)));
}

} // namespace quillon::testing
