#include "src/lazer/file_check.hpp"

#include "src/lazer/store.hpp"
#include "src/library/file_names.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <exception>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_set>

namespace lumo::lazer {
namespace {

namespace fs = std::filesystem;

constexpr unsigned max_threads = 8;

} // namespace

unsigned file_check_threads() {
    const unsigned processors = std::thread::hardware_concurrency();
    return std::clamp(processors, 1u, max_threads);
}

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
    if (sets.empty()) return {};
    chunk = std::max<std::size_t>(chunk, 1);
    const std::size_t workers = (sets.size() + chunk - 1) / chunk;
    // One slot per worker, written only by it and read after the join.
    std::vector<std::optional<std::string>> failures(workers);
    std::optional<std::string> start_failure;
    {
        std::vector<std::jthread> threads;
        threads.reserve(workers);
        for (std::size_t w = 0; w < workers; ++w) {
            const std::size_t first = w * chunk;
            const std::span<LibrarySet> part(sets.data() + first, std::min(chunk, sets.size() - first));
            try {
                threads.emplace_back([part, &store, check, &failure = failures[w]] {
                    try {
                        check(part, store);
                    } catch (const std::exception& e) {
                        failure = e.what();
                    } catch (...) {
                        failure = "unknown exception";
                    }
                });
            } catch (const std::system_error& e) {
                start_failure = e.what();
                break;
            }
        }
    }  // every started worker is joined here
    if (start_failure) return fail(fmt::format("检查曲库文件失败：{}", *start_failure));
    for (const auto& failure : failures) {
        if (failure) return fail(fmt::format("检查曲库文件失败：{}", *failure));
    }
    return {};
}

} // namespace lumo::lazer
