#pragma once
// The extraction folders of archives opened earlier are a cache of the sets' files, kept across
// renderer processes so that a set played again is not written again. It is kept bounded: the
// sets not opened or played for a week go, and past 2 GiB in all the least recently used go
// first. The set that is playing always stays.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace lumo::loader {

struct PruneBounds {
    std::chrono::seconds max_idle = std::chrono::hours(24 * 7);
    std::uint64_t max_total_bytes = std::uint64_t{2} << 30;
};

// Looks at the extraction folders in `extractions` (the folder `lumo` of the private temporary
// folder): a folder's last use is its modification time, which opening its archive sets. `keep`
// (a folder name) is the playing set's: it is marked used `now` and never removed. Entries that
// are not extraction folders (other names, links) are left alone. Returns the folders removed,
// oldest first; every failure is passed over.
std::vector<std::filesystem::path> prune_extractions(const std::filesystem::path& extractions,
                                                     const std::optional<std::string>& keep,
                                                     std::filesystem::file_time_type now, const PruneBounds& bounds = {});

// The extraction folder name that `file` lies in, when it lies inside `extractions`.
std::optional<std::string> extraction_folder_of(const std::filesystem::path& extractions,
                                                const std::filesystem::path& file);

} // namespace lumo::loader
