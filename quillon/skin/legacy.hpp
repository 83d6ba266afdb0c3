#pragma once
// A user's skin folder: its decoded skin.ini, the index of its image and sound files, the table
// of its images that are in the atlas, and its [Mania] configurations. The folder is only indexed
// at load; images are decoded when the atlas is built and sounds when they are asked for. As a
// provider it answers from the folder alone, without the built-in skin behind it.

#include "platform/sys/error.hpp"
#include "quillon/skin/config.hpp"
#include "quillon/skin/file_index.hpp"
#include "quillon/skin/ini_text.hpp"
#include "quillon/skin/lookup.hpp"
#include "quillon/skin/mania_config.hpp"
#include "quillon/skin/skin.hpp"
#include "quillon/skin/texture.hpp"

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quillon::skin {

// A skin.ini larger than this is refused: real ones are a few kilobytes.
inline constexpr std::uintmax_t skin_ini_max_bytes = std::uintmax_t{16} << 20;

// The skin.ini a load read, as `skin_ini_text` found it.
struct SkinIniSource {
    std::filesystem::path file;
    IniEncoding encoding = IniEncoding::Utf8;
    std::size_t replaced = 0;
};

// The [Mania] configurations by key count. The only thing a lookup changes (it adds default
// records), so it carries its own lock: nothing stops two threads from sharing a skin.
class ManiaTable {
public:
    ManiaTable() = default;
    ManiaTable(ManiaTable&& other) noexcept;
    ManiaTable& operator=(ManiaTable&& other) noexcept;

    // A later record with an equal key count replaces the earlier one.
    void put(ManiaConfig config);
    // A copy of the table as it stands.
    std::map<std::uint64_t, ManiaConfig> snapshot() const;

    // Runs `answer` on the record of `keys` under the lock, adding the default record first when
    // there is none. Key counts past the reader's cap answer nothing and add nothing.
    template <class Answer>
    auto with_record(std::uint64_t keys, Answer answer) const -> decltype(answer(std::declval<const ManiaConfig&>())) {
        if (keys > max_mania_keys) return std::nullopt;
        const std::lock_guard lock(mutex_);
        auto found = records_.find(keys);
        if (found == records_.end()) found = records_.emplace(keys, default_mania_config(keys)).first;
        return answer(found->second);
    }

private:
    mutable std::mutex mutex_;
    mutable std::map<std::uint64_t, ManiaConfig> records_;
};

using TextureTable = std::unordered_map<std::string, SkinTexture, FileKeyHash, std::equal_to<>>;

class LegacySkin final : public LegacyPart {
public:
    // A skin of these parts; an empty name takes the fall-back "user skin". `load` builds one
    // from a folder; tests and tools may build one from decoded records alone.
    LegacySkin(SkinConfig config, FileIndex images, FileIndex sounds, std::span<const ManiaConfig> mania);

    // Indexes the folder and reads its skin.ini. Fails only when a skin.ini is there but cannot
    // be read (or is larger than 16 MiB); a folder that cannot be listed loads empty, with one
    // line on standard error.
    static lumo::Result<LegacySkin> load(const std::filesystem::path& folder);

    std::string name() const override { return name_; }
    const SkinConfig& config() const override { return config_; }
    bool is_legacy() const override { return true; }
    // "@2x" is tried first and answers scale 2.
    std::optional<SkinTexture> texture(std::string_view name) const override;
    std::optional<SkinValue> lookup(SkinLookup key) const override;
    std::optional<std::filesystem::path> sample(std::string_view name) const override;

    // Whether the name, in file-key form, is one of the folder's image keys ("@2x" and the
    // extension are not treated).
    bool has_image_file(std::string_view name) const override;
    // The folder's gameplay element images, decoded for the atlas.
    std::vector<AtlasSkinImage> gameplay_elements() const override;

    // The folder's own text of a setting (no built-in fall-back), or the default; in file-key
    // form either way.
    std::string setting_path(SkinSetting setting, std::string_view fallback) const;

    // Replaces the table of the folder's images that are in the atlas.
    void replace_textures(std::vector<AtlasSkinEntry> entries) override;

    const FileIndex& images() const { return images_; }
    const FileIndex& sounds() const { return sounds_; }
    const FileIndex& image_files() const override { return images_; }
    const FileIndex& sound_files() const override { return sounds_; }
    const TextureTable& textures() const { return textures_; }
    std::map<std::uint64_t, ManiaConfig> mania() const { return mania_.snapshot(); }
    // The skin.ini the load read; none when the folder has none.
    const std::optional<SkinIniSource>& skin_ini() const { return skin_ini_; }

private:
    std::optional<SkinValue> lookup_mania(const lookup::Mania& key) const;

    SkinConfig config_;
    std::string name_;
    FileIndex images_;
    FileIndex sounds_;
    TextureTable textures_;
    ManiaTable mania_;
    std::optional<SkinIniSource> skin_ini_;
};

// The raw skin.ini text of a Setting or NamedSetting key.
std::optional<SkinValue> lookup_named_setting(const SkinConfig& config, const SkinLookup& key);

// The name a folder skin gets when its skin.ini gives none: the folder's last path component, or
// "user skin" when there is none or it is not UTF-8.
std::string folder_skin_name(const std::filesystem::path& folder);

} // namespace quillon::skin
