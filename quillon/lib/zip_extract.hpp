#pragma once
// Unpacking a zip archive (a skin's .osk, a beatmap set's .osz) into a folder without letting any
// entry land outside it: names are contained, links are not made, nothing existing is written
// over, and the bytes written are capped, whatever sizes the archive claims.

#include "platform/sys/error.hpp"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace quillon {

struct ZipLimits {
    std::size_t max_entries = 10'000;
    std::uint64_t max_file_bytes = std::uint64_t{256} << 20;
    std::uint64_t max_total_bytes = std::uint64_t{1} << 30;
};

struct SkippedEntry {
    std::string entry;   // the name as the archive gives it
    std::string reason;
    friend bool operator==(const SkippedEntry&, const SkippedEntry&) = default;
};

struct ZipExtraction {
    std::size_t entries = 0;  // entries in the archive
    std::vector<SkippedEntry> skipped;
};

// The archive entry's name as a path inside the folder: "\" as "/", empty and "." parts dropped.
// Empty for a name that is absolute, has a drive letter or a ".." part, or normalises to nothing.
std::string contained_entry_name(std::string_view name);

// Unpacks into `folder`, which must exist, be empty and private to the caller. Entries that are
// not safe to write (an absolute name, a drive letter, a "..", a link, a repeated name, a damaged
// entry) are skipped and listed; files are made 0600 and folders 0700. Fails when the archive
// cannot be opened or a cap is passed; what was written by then stays for the caller to remove.
lumo::Result<ZipExtraction> extract_zip(const std::filesystem::path& archive, const std::filesystem::path& folder,
                                        const ZipLimits& limits = {});

} // namespace quillon
