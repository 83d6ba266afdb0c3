#pragma once
// How the files of the loaded set are reached: beside the beatmap file, or through a list.

#include "src/wall/set_file_map.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace lumo::wall {

struct FolderSource {
    std::filesystem::path beatmap_file;
};
struct ListSource {
    std::string beatmap_text;
    SetFileMap files;
};
using MapSource = std::variant<FolderSource, ListSource>;

// A set file by set-relative name: the list's entry, or beside the beatmap file when that is a
// regular file there and the name stays inside the set's folder; none otherwise.
std::optional<std::filesystem::path> resolve_map_file(const MapSource& source, std::string_view name);
// Whether a name that a beatmap gives stays inside its set's folder, as an archive's entries must:
// no ".." part, not absolute, no drive letter. Any other name counts as a missing file.
bool stays_in_set(std::string_view name);
// The folder of the beatmap file joined with the name (the name alone without a parent folder).
std::filesystem::path beside_beatmap(const std::filesystem::path& beatmap_file, std::string_view name);
// A regular file, or a link to one; false on any failure.
bool names_regular_file(const std::filesystem::path& path);

} // namespace lumo::wall
