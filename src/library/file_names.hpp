#pragma once
// Name rules for the files of a beatmap set, shared by both library sources.

#include "src/library/library.hpp"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace lumo::library {

// Backslashes become forward slashes and ASCII letters lower-case; the length is unchanged.
std::string normalise_name(std::string_view name);

// A set-relative name made safe to join under a folder: separators unified, empty and ".."
// pieces dropped, and the characters Windows refuses (: * ? " < > |), NUL and the other control
// characters replaced by underscores, since such names come from databases and a NUL would cut
// the path short at the system call. The result never holds "..", an empty piece or a leading
// slash; it may be empty.
std::string normalise_rel_path(std::string_view name);

// By the name's ending, ASCII case-insensitive.
bool is_sb_or_video(std::string_view name);
bool is_audio_file(std::string_view name);
bool is_picture_name(std::string_view name);

// The set's picture that best matches the wanted name (a background named by a .osu file): the
// exact normalised name, else the same base name outside a storyboard folder, else the largest
// picture. None when the set has no picture of non-zero size.
const SetFile* find_set_file(std::span<const SetFile> files, std::optional<std::string_view> wanted);

} // namespace lumo::library
