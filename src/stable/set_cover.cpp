/*
 * Finds a set's cover in two tries. The difficulties' .osu texts are searched in order for a
 * background name, and the picture of that name is loaded; when there is no name or it gives no
 * picture, find_set_file picks one of the set's listed files instead. Both tries end in
 * picture_url, so a name from either source is joined inside the set folder and read with the same
 * bound.
 */
#include "src/stable/set_cover.hpp"

#include "platform/sys/utf8.hpp"
#include "src/library/background_name.hpp"
#include "src/library/bounded_file.hpp"
#include "src/library/cover.hpp"
#include "src/library/file_names.hpp"
#include "src/library/safe_join.hpp"

#include <filesystem>

namespace lumo::stable {
namespace {

// The first background name the difficulties' .osu files give.
std::optional<std::string> background_name(const std::filesystem::path& root, const LibrarySet& set) {
    for (const auto& beatmap : set.beatmaps) {
        // `sha2` serves here as a path relative to the set folder. A difficulty that cannot be
        // read only passes the search on.
        const auto path = library::join_inside(root, beatmap.sha2);
        if (!path) continue;
        const auto text = library::read_bounded(*path);
        if (!text || !utf8::is_valid(*text)) continue;
        if (auto name = library::parse_background_name(*text)) return name;
    }
    return std::nullopt;
}

std::optional<std::string> picture_url(const std::filesystem::path& root, std::string_view name) {
    // A background name comes from a .osu text: one that would leave the set folder is unreadable.
    const auto path = library::join_inside(root, name);
    if (!path) return std::nullopt;
    const auto bytes = library::read_bounded(*path);
    if (!bytes) return std::nullopt;
    return library::cover_data_url(*bytes);
}

} // namespace

std::optional<std::string> set_cover(const LibrarySet& set) {
    if (!set.root) return std::nullopt;
    const std::filesystem::path root = *set.root;
    const auto background = background_name(root, set);
    if (background) {
        if (auto url = picture_url(root, *background)) return url;
    }
    const SetFile* entry = library::find_set_file(set.files, background);
    if (entry == nullptr) return std::nullopt;
    return picture_url(root, entry->filename);
}

} // namespace lumo::stable
