/*
 * Indexes a folder once by lower-cased file name, then answers lookups from that map without
 * touching the disk. Listing and lookup must lower names with the same function, or keys would not
 * meet.
 */
#include "quillon/hitsound/folder_files.hpp"

#include "platform/sys/utf8.hpp"

#include <system_error>

namespace quillon::hitsound {

bool valid_utf8(std::string_view text) { return lumo::utf8::is_valid(text); }

std::optional<std::filesystem::path> FolderFiles::find(std::string_view name) const {
    std::string key = lumo::utf8::to_lower(name);
    for (char& c : key) {
        if (c == '\\') c = '/';
    }
    // Keys hold bare file names, so "SFX\Kick.WAV" is looked up as "kick.wav".
    if (const auto slash = key.rfind('/'); slash != std::string::npos) key.erase(0, slash + 1);
    // The order decides between candidates: "kick" prefers kick.wav over kick.ogg.
    for (const char* suffix : {"", ".wav", ".mp3", ".ogg"}) {
        if (const auto it = files.find(key + suffix); it != files.end()) return it->second;
    }
    return std::nullopt;
}

FolderFiles list_folder_files(const std::filesystem::path& folder) {
    FolderFiles out;
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    if (ec) return out;
    for (const std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
        // A failure midway keeps the files gathered so far.
        if (ec) break;
        std::error_code status_ec;
        const auto status = it->status(status_ec);
        if (status_ec || std::filesystem::is_directory(status)) continue;
        const std::string name = it->path().filename().string();
        if (!valid_utf8(name)) continue;
        out.files.insert_or_assign(lumo::utf8::to_lower(name), it->path());
    }
    return out;
}

} // namespace quillon::hitsound
