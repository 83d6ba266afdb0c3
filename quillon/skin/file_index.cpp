/*
 * Walks a skin folder and records its image and sound files under case-free keys, settling which
 * file wins when several share a key. `index_skin_files` lists and sorts one folder, goes down
 * into its subfolders with the same two indexes, and asks `should_replace_file` before each
 * insert. Names looked up later go through `file_key_form`, which lowers case the same way as the
 * stored keys.
 */
#include "quillon/skin/file_index.hpp"

#include "platform/sys/utf8.hpp"

#include <algorithm>
#include <optional>
#include <system_error>
#include <vector>

namespace quillon::skin {
namespace {

bool ascii_iequals(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

// The text after the last "." of a file name; none for a name whose only "." leads it, or "..".
std::optional<std::string_view> extension_of(std::string_view file_name) {
    if (file_name == "..") return std::nullopt;
    const auto dot = file_name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    return file_name.substr(dot + 1);
}

std::optional<std::size_t> place_of(std::string_view extension, std::span<const std::string_view> preference) {
    for (std::size_t i = 0; i < preference.size(); ++i) {
        if (ascii_iequals(extension, preference[i])) return i;
    }
    return std::nullopt;
}

} // namespace

bool should_replace_file(const FileIndex& index, std::string_view key, std::size_t place,
                         std::span<const std::string_view> preference) {
    const auto found = index.find(key);
    if (found == index.end()) return true;
    // Kept in a local because `extension_of` returns a view into it; a view of the temporary would
    // dangle.
    const auto stored_name = found->second.filename().string();
    const auto stored = extension_of(stored_name);
    if (!stored || !lumo::utf8::is_valid(*stored)) return true;
    const auto stored_place = place_of(*stored, preference);
    // With "hit.jpg" stored at place 1, "hit.png" at place 0 replaces it, but not the other way
    // round.
    return !stored_place || place < *stored_place;
}

void index_skin_files(const std::filesystem::path& directory, std::string_view prefix, FileIndex& images,
                      FileIndex& sounds) {
    struct Entry {
        std::string name;
        std::filesystem::path path;
        bool is_folder;
    };
    std::vector<Entry> entries;
    std::error_code ec;
    std::filesystem::directory_iterator it(directory, ec);
    if (ec) return;
    for (const std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
        // A failed step ends the listing, but the entries gathered so far are still indexed.
        if (ec) break;
        std::string name = it->path().filename().string();
        if (!lumo::utf8::is_valid(name)) continue;
        std::error_code status_ec;
        // The entry itself, not what a link points to: links to folders are not followed.
        const bool is_folder = it->is_directory(status_ec) && !it->is_symlink(status_ec);
        // An entry whose status cannot be read counts as a file, so the walk does not descend into
        // it.
        entries.push_back({std::move(name), it->path(), is_folder && !status_ec});
    }
    // Sorting needs the whole folder first; "Hit.png" then comes before "hit.png" in byte order,
    // and being first it stays.
    std::ranges::sort(entries, {}, &Entry::name);

    for (const auto& entry : entries) {
        const std::string relative = prefix.empty() ? entry.name : std::string(prefix) + "/" + entry.name;
        if (entry.is_folder) {
            index_skin_files(entry.path, relative, images, sounds);
            continue;
        }
        const auto extension = extension_of(entry.name);
        if (!extension) continue;
        FileIndex* index = &images;
        std::span<const std::string_view> preference = image_extensions;
        auto place = place_of(*extension, preference);
        if (!place) {
            index = &sounds;
            preference = sound_extensions;
            place = place_of(*extension, preference);
        }
        if (!place) continue;
        std::string key = lumo::utf8::to_lower(relative);
        // `extension_of` found a dot in the file name, so the last dot exists and is not in a
        // folder part: "Gameplay/Hit.PNG" becomes "gameplay/hit".
        key.erase(key.rfind('.'));
        if (should_replace_file(*index, key, *place, preference)) index->insert_or_assign(std::move(key), entry.path);
    }
}

std::string file_key_form(std::string_view name) {
    std::string key = lumo::utf8::to_lower(name);
    std::ranges::replace(key, '\\', '/');
    return key;
}

bool normalize_asset_name(const FileIndex& files, std::string_view name) {
    // The emptiness test comes first to spare building a key when nothing can match.
    return !files.empty() && files.contains(file_key_form(name));
}

} // namespace quillon::skin
