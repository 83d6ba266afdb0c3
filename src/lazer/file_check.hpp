#pragma once
// Checking an osu!lazer library against its file store: every set file is looked up and
// measured, and what is not there is dropped, spread over a few threads by consecutive sets.

#include "platform/sys/error.hpp"
#include "src/library/library.hpp"

#include <cstddef>
#include <filesystem>
#include <span>
#include <vector>

namespace lumo::lazer {

// Threads for the check: the processor count, at most 8; 1 when the count is unknown.
unsigned file_check_threads();

// Measures each file of each set in `sets` in the store folder, then applies the two filters.
void lazer_file_check(std::span<LibrarySet> sets, const std::filesystem::path& store);

using FileCheck = void (*)(std::span<LibrarySet> sets, const std::filesystem::path& store);

// One worker per consecutive chunk of `chunk` sets (none for no sets), all joined before it
// returns. A worker that cannot be started or ends by an exception fails the check with
// "检查曲库文件失败：{}": the sets are then partly checked and must not be used.
Result<void> scan_lazer_sets(std::vector<LibrarySet>& sets, std::size_t chunk, const std::filesystem::path& store,
                             FileCheck check = lazer_file_check);

// Drops the files marked missing and those of size 0 that are not audio; order is kept.
void retain_present_files(std::vector<SetFile>& files, const std::vector<bool>& missing);
// Drops the difficulties whose .osu file is not among the files; order is kept.
void retain_present_beatmaps(std::vector<LibraryBeatmap>& beatmaps, const std::vector<SetFile>& files);

} // namespace lumo::lazer
