/*
 * Indexes a beatmap set's files by a normalised name, so that names written with other letter
 * case, backslashes or quotes still find their file. The same normalisation runs when the map is
 * built and at each lookup, and the two must stay in step. Sample lookup and reading by name both
 * go through `find_folder_file`.
 */
#include "src/wall/set_file_map.hpp"

#include "platform/sys/file.hpp"
#include "platform/sys/utf8.hpp"
#include "src/wall/ascii_space.hpp"

#include <algorithm>

namespace lumo::wall {
namespace {

std::string_view trim(std::string_view text) {
    while (!text.empty() && is_ascii_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_ascii_space(text.back())) text.remove_suffix(1);
    return text;
}

std::string slashes(std::string_view name) {
    std::string out(name);
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

} // namespace

// Spaces go before quotes, so spaces inside the quotes stay. ` "SB\BG.png" ` becomes `sb/bg.png`.
std::string normalise_set_name(std::string_view name) {
    std::string_view t = trim(name);
    while (!t.empty() && t.front() == '"') t.remove_prefix(1);
    while (!t.empty() && t.back() == '"') t.remove_suffix(1);
    return utf8::to_lower(slashes(t));
}

SetFileMap build_set_file_map(std::span<const VFile> files) {
    SetFileMap map;
    // When two names normalise to the same key, the first file in the list keeps it.
    for (const auto& file : files) map.try_emplace(normalise_set_name(file.name), file.path);
    return map;
}

std::optional<std::filesystem::path> find_folder_file(const SetFileMap& files, std::string_view name) {
    const std::string key = normalise_set_name(name);
    if (auto it = files.find(key); it != files.end()) return it->second;
    const auto slash = key.rfind('/');
    if (slash == std::string::npos) return std::nullopt;
    // Second try with the folders cut off: `sb/bg.png` also finds a file stored as `bg.png`, but
    // not one stored under another folder.
    if (auto it = files.find(key.substr(slash + 1)); it != files.end()) return it->second;
    return std::nullopt;
}

std::optional<std::string> first_osb_text(const SetFileMap& files) {
    // The map is ordered bytewise, so the first qualifying key is the first in sorted order.
    for (const auto& [key, path] : files) {
        // Keys are already in lower case, so a file named `.OSB` matches too.
        if (!key.ends_with(".osb")) continue;
        auto text = sys::read_file(path);
        // The first match decides: if it cannot be read or is not valid UTF-8, no later one is
        // tried.
        if (!text || !utf8::is_valid(*text)) return std::nullopt;
        return std::move(*text);
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> set_sample_lookup(const SetFileMap& files, std::string_view name) {
    const std::string bare = slashes(name);
    // The name as written goes first, then each extension is appended, not swapped. Each round
    // includes the lookup without folders, so for `sb/hit` a file `hit` wins over `sb/hit.wav`.
    for (std::string_view extension : {"", ".wav", ".mp3", ".ogg"}) {
        if (auto found = find_folder_file(files, bare + std::string(extension))) return found;
    }
    return std::nullopt;
}

// An unknown name and a file that cannot be read both give none; an empty file gives an empty
// vector.
std::optional<std::vector<std::uint8_t>> read_map_file(const SetFileMap& files, std::string_view name) {
    const auto path = find_folder_file(files, name);
    if (!path) return std::nullopt;
    auto bytes = sys::read_file(*path);
    if (!bytes) return std::nullopt;
    return std::vector<std::uint8_t>(bytes->begin(), bytes->end());
}

} // namespace lumo::wall
