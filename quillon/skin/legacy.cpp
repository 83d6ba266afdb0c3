/*
 * Loads a skin folder into a LegacySkin and answers texture, sample and setting queries from it.
 * Loading indexes the files, finds and decodes skin.ini if there is one, and passes the parts to
 * the constructor. The texture table starts empty and is filled through replace_textures, so
 * texture finds nothing before that call. The mania table has its own mutex because const lookups
 * can add records to it.
 */
#include "quillon/skin/legacy.hpp"

#include "platform/sys/file.hpp"
#include "platform/sys/utf8.hpp"
#include "quillon/skin/decoder.hpp"
#include "quillon/skin/gameplay_elements.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <system_error>

namespace quillon::skin {
namespace {

constexpr std::string_view fallback_name = "user skin";

// Only ASCII capitals are folded, and only on the name's side, so the wanted text must stay in
// lower case.
bool is_skin_ini_name(std::string_view name) {
    constexpr std::string_view want = "skin.ini";
    return std::ranges::equal(name, want, [](char a, char b) {
        return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
    });
}

// An error while checking, such as a missing path, counts as no file instead of throwing.
bool is_existing_file(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);  // links followed
}

// The folder's skin.ini: the three usual spellings first, then, since Linux file systems keep
// letter case, the first other top-level file of that name in ASCII case-insensitive comparison.
std::optional<std::filesystem::path> find_skin_ini(const std::filesystem::path& folder) {
    for (const char* name : {"skin.ini", "Skin.ini", "SKIN.INI"}) {
        if (auto path = folder / name; is_existing_file(path)) return path;
    }
    // Directory order is unspecified, so the matches are collected and sorted; with several
    // spellings present, the same one is then chosen on every load.
    std::vector<std::string> names;
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    if (ec) return std::nullopt;
    for (const std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
        // A listing that fails midway still leaves the names found so far to be tried.
        if (ec) break;
        auto name = it->path().filename().string();
        if (is_skin_ini_name(name)) names.push_back(std::move(name));
    }
    std::ranges::sort(names);
    for (const auto& name : names) {
        if (auto path = folder / name; is_existing_file(path)) return path;
    }
    return std::nullopt;
}

// The reason of a read failure without the path the platform layer puts before it.
std::string reason_of(const lumo::Error& error, const std::filesystem::path& path) {
    // The caller puts the path into its own message, so it is cut here to avoid showing it twice:
    // "/s/skin.ini: Permission denied" becomes "Permission denied". The 2 covers the colon and the
    // space.
    const std::string& message = error.root();
    const auto at = message.find(path.string() + ": ");
    return at == std::string::npos ? message : message.substr(at + path.string().size() + 2);
}

lumo::Result<std::string> read_skin_ini(const std::filesystem::path& path) {
    const auto too_large = [&] { return lumo::fail(fmt::format("cannot read {}: larger than 16 MiB", path.string())); };
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) return lumo::fail(fmt::format("cannot read {}: {}", path.string(), ec.message()));
    // Checking the size first refuses an oversized file without reading it into memory.
    if (size > skin_ini_max_bytes) return too_large();
    auto bytes = lumo::sys::read_file(path);
    if (!bytes) return lumo::fail(fmt::format("cannot read {}: {}", path.string(), reason_of(bytes.error(), path)));
    // The read is bounded by the size at opening, which may have grown since the check.
    if (bytes->size() > skin_ini_max_bytes) return too_large();
    return bytes;
}

// Reports a top-level folder that cannot be listed: the skin then has no images, and the user
// should learn why.
void check_listable(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    if (ec) fmt::print(stderr, "skin: cannot list {}: {}\n", folder.string(), ec.message());
}

} // namespace

// A mutex cannot be moved, so the new table has its own and takes over only the records. Only the
// source needs locking, as no other thread can know the new object yet. LegacySkin relies on this
// to be movable.
ManiaTable::ManiaTable(ManiaTable&& other) noexcept {
    const std::lock_guard lock(other.mutex_);
    records_ = std::move(other.records_);
}

ManiaTable& ManiaTable::operator=(ManiaTable&& other) noexcept {
    // Without this test, self-assignment would try to lock the same mutex twice.
    if (this == &other) return *this;
    // Takes both locks with deadlock avoidance, so two threads assigning a pair of tables in
    // opposite directions do not block each other for good.
    std::scoped_lock lock(mutex_, other.mutex_);
    records_ = std::move(other.records_);
    return *this;
}

void ManiaTable::put(ManiaConfig config) {
    const std::lock_guard lock(mutex_);
    // The key is copied out before the record is moved into the map.
    const auto keys = config.keys;
    records_.insert_or_assign(keys, std::move(config));
}

// Callers get a copy they can read without the lock; records added later do not appear in it.
std::map<std::uint64_t, ManiaConfig> ManiaTable::snapshot() const {
    const std::lock_guard lock(mutex_);
    return records_;
}

std::string folder_skin_name(const std::filesystem::path& folder) {
    // "skins/Foo/./" is shortened one character at a time through "skins/Foo/." and "skins/Foo/"
    // to "skins/Foo". The length test keeps a root "/" from becoming empty; it has no file name
    // and so takes the fall-back.
    std::string text = folder.string();
    // A trailing separator, or a trailing "." component, still leaves the folder's own name.
    while (text.size() > 1 && (text.ends_with('/') || text.ends_with("/."))) text.pop_back();
    const std::string name = std::filesystem::path(text).filename().string();
    if (name.empty() || name == "." || name == ".." || !lumo::utf8::is_valid(name)) return std::string(fallback_name);
    return name;
}

LegacySkin::LegacySkin(SkinConfig config, FileIndex images, FileIndex sounds, std::span<const ManiaConfig> mania)
    : config_(std::move(config)), images_(std::move(images)), sounds_(std::move(sounds)) {
    // The fall-back is written into the configuration before name_ is copied, so both hold the
    // same name.
    if (config_.name.empty()) config_.name = fallback_name;
    name_ = config_.name;
    for (const auto& record : mania) mania_.put(record);
}

lumo::Result<LegacySkin> LegacySkin::load(const std::filesystem::path& folder) {
    FileIndex images;
    FileIndex sounds;
    // This only reports; loading continues with whatever the index finds.
    check_listable(folder);
    index_skin_files(folder, "", images, sounds);

    SkinConfig config = default_skin_config();
    // Applies only when the folder has no skin.ini, because a decoded one replaces the whole
    // configuration below.
    config.version = 2.7;
    std::vector<ManiaConfig> mania;
    std::optional<SkinIniSource> source;
    if (const auto path = find_skin_ini(folder)) {
        const auto bytes = read_skin_ini(*path);
        // A missing skin.ini is accepted, but one that was found and cannot be read fails the
        // load.
        if (!bytes) return std::unexpected(bytes.error());
        // One read serves both readers: the records cannot disagree with a file rewritten meanwhile.
        const IniText text = skin_ini_text(*bytes);
        config = decode_skin_ini(text.text);
        mania = decode_mania_sections(text.text);
        source = SkinIniSource{*path, text.encoding, text.replaced};
        if (text.replaced > 0) {
            fmt::print(stderr, "skin: {} is not UTF-8 text; {} unreadable bytes were replaced\n", path->string(),
                       text.replaced);
        }
    }
    // This must come before construction, where an empty name would become "user skin" instead of
    // the folder's name.
    if (config.name.empty()) config.name = folder_skin_name(folder);

    LegacySkin skin(std::move(config), std::move(images), std::move(sounds), mania);
    skin.skin_ini_ = std::move(source);
    return skin;
}

std::optional<SkinTexture> LegacySkin::texture(std::string_view name) const {
    // These two names are looked up under the shorter file names that a skin folder uses for them.
    if (name == "Intro/Welcome/welcome_text") name = "welcome_text";
    else if (name == "Menu/fountain-star") name = "star2";
    std::string bare(name);
    // Every marker found is removed, so "cursor" and "cursor@2x" ask for the same texture and the
    // choice of resolution is made below.
    for (auto at = bare.find("@2x"); at != std::string::npos; at = bare.find("@2x", at)) bare.erase(at, 3);
    std::string key = file_key_form(bare);
    key += "@2x";
    if (const auto found = textures_.find(key); found != textures_.end()) {
        // The scale is changed on a copy, leaving the table's entry as it was stored.
        SkinTexture doubled = found->second;
        doubled.scale = 2.0f;
        return doubled;
    }
    // Drops the three characters of "@2x" to reuse the key for the plain form, which is returned
    // with its stored scale.
    key.resize(key.size() - 3);
    if (const auto found = textures_.find(key); found != textures_.end()) return found->second;
    return std::nullopt;
}

std::optional<std::filesystem::path> LegacySkin::sample(std::string_view name) const {
    const auto slash = name.rfind('/');
    // The full name is tried before its last component: "Gameplay/normal-hitnormal" falls back to
    // "normal-hitnormal". Without a slash both candidates are the same.
    const std::string_view candidates[] = {name, slash == std::string_view::npos ? name : name.substr(slash + 1)};
    for (const auto candidate : candidates) {
        if (const auto found = sounds_.find(lumo::utf8::to_lower(candidate)); found != sounds_.end()) {
            return found->second;
        }
    }
    return std::nullopt;
}

bool LegacySkin::has_image_file(std::string_view name) const { return images_.contains(file_key_form(name)); }

std::string LegacySkin::setting_path(SkinSetting setting, std::string_view fallback) const {
    const auto answer = lookup(lookup::Setting{setting});
    // An unset value and one that cannot be turned into text both lead to the fall-back.
    const auto text = answer ? skin_value_into_text(*answer) : std::nullopt;
    return file_key_form(text ? std::string_view(*text) : fallback);
}

std::vector<AtlasSkinImage> LegacySkin::gameplay_elements() const { return load_gameplay_elements(*this); }

// Old entries are dropped even when the new list is empty, and the last of several equal names
// wins. The table has no lock, so this must not run while another thread calls texture.
void LegacySkin::replace_textures(std::vector<AtlasSkinEntry> entries) {
    textures_.clear();
    for (auto& entry : entries) textures_.insert_or_assign(std::move(entry.name), entry.texture);
}

} // namespace quillon::skin
