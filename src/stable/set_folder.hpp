#pragma once
// One osu!stable set folder under Songs, read by a scan worker: its pictures with their sizes,
// whether it holds a storyboard or video, and when it was last changed.

#include "src/library/library.hpp"

#include <ctime>
#include <filesystem>

namespace lumo::stable {

// A folder that exists, with the set osu!.db gives for it: `id`, `online_id`, the texts and the
// difficulties filled in.
struct ScanTask {
    std::filesystem::path path;
    LibrarySet set;
};

// The task's set with `root`, `files` (pictures above 0 bytes, in listing order), `sb_video` and
// `date_added_ms` from the folder. A folder that cannot be listed gives no files.
LibrarySet scan_set_folder(ScanTask task);

// A modification time as ms since 1970 (the rest below a ms dropped); 0 before 1970.
std::int64_t unix_ms(const std::timespec& time);

} // namespace lumo::stable
