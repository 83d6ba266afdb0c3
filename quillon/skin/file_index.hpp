#pragma once
// A skin folder's image and sound files by file key: the path relative to the folder, "/"
// between its parts, in full Unicode lower case and without its extension ("gameplay/
// normal-hitnormal", "hitcircle@2x").

#include <cstddef>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <ranges>
#include <vector>

namespace quillon::skin {

struct FileKeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
};

using FileIndex = std::unordered_map<std::string, std::filesystem::path, FileKeyHash, std::equal_to<>>;

// The recognised extensions of each index, most preferred first.
inline constexpr std::string_view image_extensions[] = {"png", "jpg", "jpeg"};
inline constexpr std::string_view sound_extensions[] = {"wav", "mp3", "ogg"};

// Whether a file whose extension has place `place` in `preference` goes into the index under
// `key`: when the key is new, when the stored file's extension is not a preferred one, or when
// this one is preferred to it. Equal places keep the file found first.
bool should_replace_file(const FileIndex& index, std::string_view key, std::size_t place,
                         std::span<const std::string_view> preference);

// Adds the image and sound files below `directory` to the indexes, `prefix` being the
// directory's own relative name (empty at the top). Entries are taken in the byte order of their
// names, so which of two case-only twins wins does not depend on the file system. Links to
// folders are not followed; names that are not UTF-8 are skipped; an unreadable folder adds
// nothing.
void index_skin_files(const std::filesystem::path& directory, std::string_view prefix, FileIndex& images,
                      FileIndex& sounds);

// The name in file-key form: full Unicode lower case, "\" as "/". Nothing else changes.
std::string file_key_form(std::string_view name);

// Whether the name, in file-key form, is one of the index's keys (exact bytes).
bool normalize_asset_name(const FileIndex& files, std::string_view name);

// The candidates whose `name` is one of the index's keys once in file-key form, in order, each a
// copy of its own.
template <class Entry>
std::vector<Entry> collect_existing_skin_files(std::span<const Entry> candidates, const FileIndex& files) {
    std::vector<Entry> kept;
    for (const auto& candidate : candidates) {
        if (normalize_asset_name(files, candidate.name)) kept.push_back(candidate);
    }
    return kept;
}

// Appends every entry the range yields, in order; the range is consumed.
template <class Entry, std::ranges::input_range Entries>
void collect_skin_entries(std::vector<Entry>& list, Entries entries) {
    for (auto&& entry : entries) list.push_back(std::forward<decltype(entry)>(entry));
}

} // namespace quillon::skin
