#include "src/lazer/file_check.hpp"

#include "src/lazer/store.hpp"
#include "src/library/file_names.hpp"
#include "src/library/parallel_chunks.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <unordered_set>

namespace lumo::lazer {
namespace {

namespace fs = std::filesystem;

} // namespace

unsigned file_check_threads() { return library::scan_threads(); }

void retain_present_files(std::vector<SetFile>& files, const std::vector<bool>& missing) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (missing[i]) continue;
        if (files[i].size == 0 && !library::is_audio_file(files[i].filename)) continue;
        if (kept != i) files[kept] = std::move(files[i]);
        ++kept;
    }
    files.resize(kept);
}

void retain_present_beatmaps(std::vector<LibraryBeatmap>& beatmaps, const std::vector<SetFile>& files) {
    std::unordered_set<std::string_view> hashes;
    for (const auto& file : files) hashes.insert(file.hash);
    std::erase_if(beatmaps, [&](const LibraryBeatmap& beatmap) { return !hashes.contains(beatmap.sha2); });
}

void lazer_file_check(std::span<LibrarySet> sets, const fs::path& store) {
    std::vector<bool> missing;
    for (auto& set : sets) {
        missing.assign(set.files.size(), false);
        for (std::size_t i = 0; i < set.files.size(); ++i) {
            // A key the store cannot hold names no file: it counts as missing.
            const auto relative = store_path(set.files[i].hash);
            std::error_code ec;
            const auto size = relative ? fs::file_size(store / *relative, ec) : 0;
            if (!relative || ec) {
                missing[i] = true;
                continue;
            }
            set.files[i].size = size;
        }
        retain_present_files(set.files, missing);
        retain_present_beatmaps(set.beatmaps, set.files);
    }
}

Result<void> scan_lazer_sets(std::vector<LibrarySet>& sets, std::size_t chunk, const fs::path& store, FileCheck check) {
    auto checked = library::run_chunks(sets.size(), chunk, [&](std::size_t first, std::size_t size) {
        check(std::span<LibrarySet>(sets.data() + first, size), store);
    });
    if (!checked) return fail(fmt::format("检查曲库文件失败：{}", checked.error().root()));
    return {};
}

} // namespace lumo::lazer
