/*
 * Copies a skin file by file from its hash-named place in the store to its own name under the
 * target folder. Names from the database are normalised before they become paths, and
 * names_nothing catches those that leave no name. A failed export keeps the files already copied,
 * so a later run can skip them by their size.
 */
#include "src/lazer/skin_export.hpp"

#include "src/lazer/store.hpp"
#include "src/library/file_names.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <limits>
#include <system_error>

namespace lumo::lazer {
namespace {

namespace fs = std::filesystem;

// Only "." pieces: the name would land on the folder itself.
bool names_nothing(std::string_view relative) {
    // Walks the pieces between slashes. "./." loses "./", then ends at the last "." and gives
    // true; "./a" gives false at "a"; an empty name gives true at once.
    while (!relative.empty()) {
        const auto slash = relative.find('/');
        if (relative.substr(0, slash) != ".") return false;
        if (slash == std::string_view::npos) break;
        relative.remove_prefix(slash + 1);
    }
    return true;
}

} // namespace

Result<fs::path> export_skin(const fs::path& data_dir, const LazerSkin& skin, const fs::path& destination) {
    const std::string folder_name = library::normalise_rel_path(skin.name);
    const fs::path target = names_nothing(folder_name) ? destination : destination / folder_name;

    std::error_code ec;
    fs::create_directories(target, ec);
    if (ec) return fail(fmt::format("创建皮肤缓存目录失败:{}", ec.message()));

    for (const auto& file : skin.files) {
        const std::string relative = library::normalise_rel_path(file.filename);
        // A database name such as ".." leaves nothing to name the copy by; there is nowhere to put it.
        if (names_nothing(relative)) continue;
        const fs::path to = target / relative;
        const auto from = store_file(data_dir, file.hash);
        if (!from) return fail(fmt::format("挂载皮肤文件 {} 失败:invalid store key", file.filename));

        if (fs::exists(to, ec)) {
            std::uint64_t source_size = fs::file_size(*from, ec);
            // A source that cannot be measured gets a size no real file has, so the skip below
            // cannot apply and copy_file reports the error.
            if (ec) source_size = std::numeric_limits<std::uint64_t>::max();
            const std::uint64_t present = fs::file_size(to, ec);
            if (!ec && present == source_size) continue;
        }
        // The name may contain folders, which copy_file does not create.
        fs::create_directories(to.parent_path(), ec);
        if (ec) return fail(fmt::format("创建皮肤子目录失败:{}", ec.message()));
        fs::copy_file(*from, to, fs::copy_options::overwrite_existing, ec);
        if (ec) return fail(fmt::format("挂载皮肤文件 {} 失败:{}", file.filename, ec.message()));
    }
    return target;
}

} // namespace lumo::lazer
