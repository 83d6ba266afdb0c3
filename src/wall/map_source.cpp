#include "src/wall/map_source.hpp"

#include "quillon/lib/zip_extract.hpp"

#include <system_error>

namespace lumo::wall {

std::filesystem::path beside_beatmap(const std::filesystem::path& beatmap_file, std::string_view name) {
    const auto folder = beatmap_file.parent_path();
    return folder.empty() ? std::filesystem::path(name) : folder / name;
}

bool names_regular_file(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

bool stays_in_set(std::string_view name) { return !quillon::contained_entry_name(name).empty(); }

std::optional<std::filesystem::path> resolve_map_file(const MapSource& source, std::string_view name) {
    if (const auto* list = std::get_if<ListSource>(&source)) return find_folder_file(list->files, name);
    if (!stays_in_set(name)) return std::nullopt;
    auto path = beside_beatmap(std::get<FolderSource>(source).beatmap_file, name);
    if (!names_regular_file(path)) return std::nullopt;
    return path;
}

} // namespace lumo::wall
