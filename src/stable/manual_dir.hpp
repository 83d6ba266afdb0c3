#pragma once
// The osu!stable folder the user picked by hand: kept only when it holds osu!.db, and the only
// place discovery looks while it is set.

#include "platform/sys/error.hpp"
#include "src/library/manual_folder.hpp"

#include <filesystem>
#include <optional>

namespace lumo::stable {

// A copy of the manual folder; none when unset or when its lock was broken.
std::optional<std::filesystem::path> manual_dir();

// Sets (or, with none, clears) the manual folder. The folder is cleared first and stored only
// when it holds osu!.db. Fails with "配置锁中毒" on a broken lock (nothing changes) or
// "所选目录中没有 osu!.db:{folder}".
Result<void> set_manual_dir(const std::optional<std::filesystem::path>& folder);

// Whether osu!.db directly inside the folder is a regular file, links followed.
bool holds_osu_db(const std::filesystem::path& folder);

namespace detail {
using ManualSlot = library::ManualFolder;
// The same operations on a slot of their own, so that tests can break a lock without breaking
// the process's.
std::optional<std::filesystem::path> manual_dir(ManualSlot& slot);
Result<void> set_manual_dir(ManualSlot& slot, const std::optional<std::filesystem::path>& folder);
} // namespace detail

} // namespace lumo::stable
