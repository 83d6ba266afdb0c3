/*
 * Bounds the cache of extraction folders: one scan notes the last use and size of each, then a
 * walk from the oldest on deletes those idle too long and those the total has no room for. Finding
 * the folder a file lies in is a separate operation on path text, and its result has the form
 * `keep` takes. Both use the same name test.
 */
#include "src/loader/extraction_prune.hpp"

#include <algorithm>
#include <system_error>

namespace lumo::loader {
namespace {

namespace fs = std::filesystem;

// The names `extraction_folder_name` makes: 16 lower-case hexadecimal digits.
bool is_extraction_name(const std::string& name) {
    return name.size() == 16 &&
           std::ranges::all_of(name, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The bytes of the regular files below `folder`, links not followed.
std::uint64_t folder_bytes(const fs::path& folder) {
    std::uint64_t total = 0;
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, fs::directory_options::none, ec);
    // A failed step sets `ec` and ends the walk, so the sum covers what was reached until then.
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        std::error_code size_ec;
        if (!it->is_regular_file(size_ec) || it->is_symlink(size_ec)) continue;
        const auto size = it->file_size(size_ec);
        if (!size_ec) total += size;
    }
    return total;
}

struct Folder {
    fs::path path;
    fs::file_time_type used;
    std::uint64_t bytes = 0;
    bool kept = false;
};

} // namespace

// With `/t/lumo` and `/t/lumo/0123456789abcdef/a.osu` the first relative part is the result. A
// file elsewhere gives `..` first, which fails the name test, and the bare folder fails for having
// no second part.
std::optional<std::string> extraction_folder_of(const fs::path& extractions, const fs::path& file) {
    const fs::path relative = file.lexically_normal().lexically_relative(extractions.lexically_normal());
    if (relative.empty()) return std::nullopt;
    const std::string first = relative.begin()->string();
    if (!is_extraction_name(first) || std::next(relative.begin()) == relative.end()) return std::nullopt;
    return first;
}

std::vector<fs::path> prune_extractions(const fs::path& extractions, const std::optional<std::string>& keep,
                                        fs::file_time_type now, const PruneBounds& bounds) {
    std::vector<Folder> folders;
    std::error_code ec;
    fs::directory_iterator it(extractions, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code kind_ec;
        if (!is_extraction_name(name) || it->is_symlink(kind_ec) || !it->is_directory(kind_ec)) continue;
        Folder folder{it->path(), {}, 0, keep && name == *keep};
        std::error_code time_ec;
        if (folder.kept) fs::last_write_time(folder.path, now, time_ec);
        folder.used = folder.kept ? now : fs::last_write_time(folder.path, time_ec);
        // A folder whose time cannot be read sorts as the oldest.
        if (time_ec && !folder.kept) folder.used = fs::file_time_type::min();
        folder.bytes = folder_bytes(folder.path);
        folders.push_back(std::move(folder));
    }
    std::ranges::sort(folders, {}, &Folder::used);

    std::uint64_t total = 0;
    for (const auto& folder : folders) total += folder.bytes;
    std::vector<fs::path> removed;
    for (const auto& folder : folders) {
        if (folder.kept) continue;
        const bool idle = now - folder.used > bounds.max_idle;
        // With a 2 GiB bound and three recently used folders of 1 GiB, the oldest goes; the total
        // is then 2 GiB and the other two stay.
        if (!idle && total <= bounds.max_total_bytes) continue;
        std::error_code remove_ec;
        fs::remove_all(folder.path, remove_ec);
        if (remove_ec) continue;
        total -= folder.bytes;
        removed.push_back(folder.path);
    }
    return removed;
}

} // namespace lumo::loader
