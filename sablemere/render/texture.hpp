#pragma once
// The storyboard's images: names as scripts write them turned into decoded RGBA, read from the
// beatmap folder or through the renderer's file provider, kept under a CPU byte budget. A name
// that cannot be found or decoded is reported once and remembered as missing.
//
// Scripts come from strangers: a name that is absolute or climbs out with ".." never reaches
// the file system, so no script reads files outside its beatmap set; decoders refuse hostile
// image sizes before they allocate.

#include "quillon/lib/rgba_image.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

namespace sablemere::render {

inline constexpr std::string_view texture_log_target = "sablemere::render::texture";

// A file of the beatmap set by set-relative name ("/" separators, lower case), whole; none when
// the set has no such file or it cannot be read.
using TextureFileProvider = std::function<std::optional<std::vector<std::uint8_t>>(std::string_view name)>;

// The name as written, trimmed of white space, then of leading and trailing double quotes, with
// every "\" turned into "/": the cache key, compared byte for byte.
std::string storyboard_texture_name(std::string_view written);

// The name, then, when its last path component has no ".", the name with ".png", ".jpg" and
// ".jpeg" added.
std::vector<std::string> texture_candidates(std::string_view name);

// Whether a candidate may be looked for at all: relative, without a ".." component and without
// a NUL byte.
bool safe_relative_name(std::string_view name);

// The file name of frame `index` of an animation: the index goes before the last "." of the
// last path component, or at the end when it has none ("sb/star.png", 3 -> "sb/star3.png").
std::string animation_frame_name(std::string_view path, std::uint32_t index);

using TexturePtr = std::shared_ptr<const quillon::RgbaImage>;

// The bytes the provider gave under the name it was asked.
struct ProvidedFile {
    std::string asked;
    std::vector<std::uint8_t> bytes;
};

// A name's file as the store found it, not yet decoded. Finding it touches the store; decoding it
// does not, so a file found on the store's thread may be decoded on any other.
struct TextureFile {
    // A path of the folder, the provider's bytes, or nothing when the name is missing.
    std::variant<std::monostate, std::filesystem::path, ProvidedFile> source;

    // The bytes of RGBA its header announces (read from a folder file's first bytes); none when
    // the header does not tell. Zero for a missing name.
    [[nodiscard]] std::optional<std::uint64_t> announced_bytes() const;
    // The image, or null when the file cannot be read or decoded. Safe on any thread.
    [[nodiscard]] TexturePtr decode() const;
};

class TextureStore {
public:
    static TextureStore from_folder(std::filesystem::path root);
    static TextureStore from_provider(TextureFileProvider provider);
    // Neither a folder nor a provider: every load is missing.
    TextureStore() = default;

    // The decoded image of the name, or null when it is missing or undecodable. The image is
    // shared: it stays valid for its holder whatever the store evicts afterwards.
    TexturePtr load(std::string_view name);
    // load in two halves, for decoding elsewhere: the name's file (whether or not the name is
    // cached), then the decoded image (null: missing or undecodable) taken into the cache as
    // load would have taken it, reported and counted alike. A name cached meanwhile keeps its
    // entry, which adopt returns.
    TextureFile find_file(std::string_view name);
    TexturePtr adopt(std::string_view name, TexturePtr image);
    // Drops the cached pixels of the name (after their upload); a later load reads the file
    // again. A name marked missing stays missing.
    void take_decoded(std::string_view name);

    [[nodiscard]] std::uint64_t cpu_bytes() const { return cpu_bytes_; }
    [[nodiscard]] std::uint64_t cpu_budget() const { return cpu_budget_; }
    void set_cpu_budget(std::uint64_t bytes) { cpu_budget_ = bytes; }
    [[nodiscard]] const std::optional<std::filesystem::path>& root() const { return root_; }
    [[nodiscard]] bool has_provider() const { return static_cast<bool>(provider_); }
    // Whether the name is cached (with pixels, or marked missing).
    [[nodiscard]] bool cached(std::string_view name) const;

private:
    TextureFile find_in_provider(const std::vector<std::string>& candidates) const;
    TextureFile find_in_folder(const std::vector<std::string>& candidates);
    void build_index();
    void keep_to_budget(const std::string& just_loaded);

    std::optional<std::filesystem::path> root_;
    TextureFileProvider provider_;
    // Ordered, so that eviction walks the same names in the same order on every run.
    std::map<std::string, TexturePtr, std::less<>> cache_; // null: missing
    std::optional<std::unordered_map<std::string, std::filesystem::path>> index_;
    std::uint64_t cpu_bytes_ = 0;
    std::uint64_t cpu_budget_ = std::numeric_limits<std::uint64_t>::max();
};

} // namespace sablemere::render
