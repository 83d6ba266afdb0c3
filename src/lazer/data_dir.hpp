#pragma once
// Where osu!lazer keeps client.realm and its file store: the manual folder the user chose, alone;
// else the first of these that holds client.realm:
//   1. $XDG_DATA_HOME/osu (~/.local/share/osu), where the game itself keeps its data;
//   2. ~/.var/app/sh.ppy.osu/data/osu, the same folder inside the Flatpak build's own data home.
// Each is first moved once by the FullPath line of its storage.ini, which must be absolute.

#include "platform/sys/error.hpp"
#include "src/library/manual_folder.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumo::lazer {

// The folder the user chose, exactly as given (before any storage.ini redirect); none when
// unset or when its lock was broken.
std::optional<std::filesystem::path> manual_dir();

// Sets (or, with none, clears) the manual folder. The folder is cleared first and stored only
// when it, or the absolute folder its storage.ini names, holds a client.realm file. Fails with
// "配置锁中毒" on a broken lock (nothing changes) or "解析后的目录中没有 client.realm:{folder}".
Result<void> set_manual_dir(const std::optional<std::filesystem::path>& folder);

// The folder named by the first usable FullPath line of a storage.ini; none when the file is
// missing, not a regular file, larger than 1 MiB, unreadable or has no such line.
std::optional<std::filesystem::path> read_storage_ini(const std::filesystem::path& file);

// One line of storage.ini (line end removed): the trimmed value after the first "=" of a line
// that starts with "FullPath", or none for any other line, an empty value or text that is not
// UTF-8.
std::optional<std::string> storage_ini_value(std::string_view line);

// The folders tried without a manual folder, in order, before their storage.ini redirect.
std::vector<std::filesystem::path> data_dir_candidates();

// The effective data folder after the redirect; none when it holds no client.realm file.
std::optional<std::filesystem::path> find_data_dir();

// find_data_dir() joined with client.realm.
std::optional<std::filesystem::path> realm_path();

namespace detail {
using ManualSlot = library::ManualFolder;
// The same operations on a slot of their own, so that tests can break a lock without breaking
// the process's.
std::optional<std::filesystem::path> manual_dir(ManualSlot& slot);
Result<void> set_manual_dir(ManualSlot& slot, const std::optional<std::filesystem::path>& folder);
std::optional<std::filesystem::path> find_data_dir(const std::optional<std::filesystem::path>& manual);
} // namespace detail

} // namespace lumo::lazer
