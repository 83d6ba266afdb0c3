/*
 * Finds a set's cover in two steps: the difficulties' .osu texts are read for a background name,
 * then the matching file is read from the store and encoded. Failures give no cover instead of an
 * error.
 */
#include "src/lazer/set_cover.hpp"

#include "platform/sys/utf8.hpp"
#include "src/lazer/store.hpp"
#include "src/library/background_name.hpp"
#include "src/library/bounded_file.hpp"
#include "src/library/cover.hpp"
#include "src/library/file_names.hpp"

namespace lumo::lazer {

std::optional<std::string> set_cover(const std::filesystem::path& data_dir, const LibrarySet& set) {
    std::optional<std::string> background;
    for (const auto& beatmap : set.beatmaps) {
        const auto path = store_file(data_dir, beatmap.sha2);
        // A difficulty that cannot be read, is not UTF-8 or names no background leaves the turn to
        // the next one.
        if (!path) continue;
        const auto text = library::read_bounded(*path);
        if (!text || !utf8::is_valid(*text)) continue;
        background = library::parse_background_name(*text);
        if (background) break;
    }

    const SetFile* entry = library::find_set_file(set.files, background);
    if (entry == nullptr) return std::nullopt;
    const auto path = store_file(data_dir, entry->hash);
    if (!path) return std::nullopt;
    const auto bytes = library::read_bounded(*path);
    // No other picture is tried once the chosen one fails.
    if (!bytes) return std::nullopt;
    return library::cover_data_url(*bytes);
}

} // namespace lumo::lazer
