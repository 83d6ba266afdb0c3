#pragma once
// Reading an osu!stable installation into one Library: osu!.db grouped into sets by folder,
// each folder under Songs scanned for its pictures, and collection.db.

#include "platform/sys/error.hpp"
#include "src/library/library.hpp"
#include "src/stable/collection_db.hpp"
#include "src/stable/osu_db.hpp"
#include "src/stable/set_folder.hpp"

#include <cstddef>
#include <filesystem>
#include <span>
#include <vector>

namespace lumo::stable {

// The whole load of the osu!stable folder `dir`; fails with "解析 osu!.db 失败：{}" or
// "扫描曲库目录失败：{}" (the error's root), never with part of a library.
Result<Library> load_library(const std::filesystem::path& dir);

namespace detail {

// The osu! difficulties of osu!.db per folder, in the order each folder first occurs: `id` the
// folder name, the texts of its first difficulty, the first positive set ID. Records of other
// modes, without a folder or .osu name, or with a .osu name that would leave the folder, are left out.
std::vector<LibrarySet> group_folders(const OsuDb& db);

// The highest 60000 / beat length over the points with a positive beat length; 0 without one.
double beatmap_bpm(std::span<const TimingPoint> points);

// The collections as the library holds them: named ones only, each MD5 once, favourites first.
std::vector<Collection> library_collections(const CollectionDb& db);

using FolderScan = LibrarySet (*)(ScanTask task);

// The tasks scanned by workers of `chunk` consecutive tasks; the sets in task order. A worker
// that cannot start or ends by an exception fails with "扫描曲库目录失败：{}".
Result<std::vector<LibrarySet>> scan_folders(std::vector<ScanTask> tasks, std::size_t chunk,
                                             FolderScan scan = scan_set_folder);

} // namespace detail

} // namespace lumo::stable
