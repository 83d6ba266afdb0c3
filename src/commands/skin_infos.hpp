#pragma once
// The skins the page can choose from: `SkinInfo` records found in the skin folders, their order
// and their JSON form.

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lumo::commands {

// `path` is what `set_skin` takes: "realm:skin:{id}" or the full path of a folder or archive.
// `source` is "lazer" or "stable".
struct SkinInfo {
    std::string name;
    std::string path;
    std::string source;

    friend bool operator==(const SkinInfo&, const SkinInfo&) = default;
};

// Appends the skins of one folder, in the file system's order: every folder (links followed),
// and every file whose name holds ".osk" in any letter case, named by the part before it (none
// when that part is empty). Subfolders are not searched; a folder that cannot be listed, and an
// entry that cannot be read, add nothing.
void scan_skin_folder(const std::filesystem::path& folder, std::string_view source, std::vector<SkinInfo>& list);

// A stable sort by `source` (bytes), then by the name lower-cased with full Unicode case mapping
// (UTF-8 bytes). Equal entries keep their order; nothing is merged.
void order_skin_infos(std::vector<SkinInfo>& list);

std::string skin_infos_json(std::span<const SkinInfo> list);

} // namespace lumo::commands
