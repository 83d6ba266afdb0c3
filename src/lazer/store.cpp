/*
 * Maps the hash of a stored file to its path: two folder levels taken from the first characters,
 * then the key. store_path checks the key first, so the functions built on it give no path for a
 * bad one.
 */
#include "src/lazer/store.hpp"

#include "platform/sys/utf8.hpp"

namespace lumo::lazer {
namespace {

bool is_key_char(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

} // namespace

bool is_store_key(std::string_view key) {
    // The folder names need two characters, and the loop below refuses dots and slashes, so a key
    // is always one path piece.
    if (key.size() < 2 || key.size() > 128) return false;
    for (const char c : key) {
        if (!is_key_char(c)) return false;
    }
    return true;
}

std::optional<std::string> store_path(std::string_view key) {
    if (!is_store_key(key)) return std::nullopt;
    std::string path;
    // The 5 extra characters are the folder part: "Ab3" becomes "a/ab/Ab3", 3 + 5 = 8. The folders
    // are lowercased, but the key keeps its case.
    path.reserve(key.size() + 5);
    path += ascii_lower(key[0]);
    path += '/';
    path += ascii_lower(key[0]);
    path += ascii_lower(key[1]);
    path += '/';
    path += key;
    return path;
}

std::optional<std::filesystem::path> store_file(const std::filesystem::path& data_dir, std::string_view key) {
    auto relative = store_path(key);
    if (!relative) return std::nullopt;
    return data_dir / "files" / *relative;
}

std::vector<VFile> manifest_of_set(std::span<const SetFile> files, const std::filesystem::path& data_dir) {
    std::vector<VFile> manifest;
    manifest.reserve(files.size());
    for (const auto& file : files) {
        const auto path = store_file(data_dir, file.hash);
        // A file with a bad key is left out, so the manifest can be shorter than the list.
        if (!path) continue;
        manifest.push_back({file.filename, utf8::make_valid(path->native())});
    }
    return manifest;
}

} // namespace lumo::lazer
