#pragma once
// Joining a name read from another program's files (a database, a .osu text) to a folder on
// disk. Such a name is written for Windows and may have been made by anyone: one that is
// absolute or climbs out with ".." would open any file on the disk, and a NUL would cut the
// path short at the system call.

#include <filesystem>
#include <optional>
#include <string_view>

namespace lumo::library {

// Whether `name` stays inside the folder it is joined to (the rules of join_inside).
bool stays_inside(std::string_view name);

// `name` with backslashes as separators joined under `folder`; none when the name is empty,
// absolute (a leading separator or a drive letter and colon), holds a ".." piece, a NUL or
// another control character (below U+0020, or DEL).
std::optional<std::filesystem::path> join_inside(const std::filesystem::path& folder, std::string_view name);

} // namespace lumo::library
