#include "src/stable/library_load.hpp"

#include "platform/sys/file.hpp"
#include "platform/sys/log.hpp"
#include "src/library/library_order.hpp"
#include "src/library/parallel_chunks.hpp"
#include "src/library/safe_join.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

namespace lumo::stable {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::string_view target = "lumo::stable";

template <class Text>
std::string text(const std::optional<Text>& value) {
    return value ? std::string(*value) : std::string();
}

template <class Record>
double no_mod_stars(const Record& record) {
    for (const auto& pair : record.star_ratings[static_cast<std::size_t>(Mode::osu)]) {
        if (pair.mods == 0) return pair.rating;
    }
    return 0.0;
}

template <class Record>
LibraryBeatmap library_beatmap(const Record& record) {
    LibraryBeatmap beatmap;
    beatmap.sha2 = *record.osu_file;
    beatmap.md5 = text(record.md5);
    beatmap.name = text(record.difficulty);
    beatmap.ruleset = "osu";
    beatmap.star_rating = no_mod_stars(record);
    beatmap.length_ms = record.total_time_ms;
    beatmap.ar = record.approach_rate;
    beatmap.cs = record.circle_size;
    beatmap.od = record.overall_difficulty;
    beatmap.hp = record.hp_drain;
    beatmap.bpm = detail::beatmap_bpm(record.timing_points);
    beatmap.online_id = record.beatmap_id;
    return beatmap;
}

template <class Record>
LibrarySet new_group(const Record& record) {
    LibrarySet set;
    set.id = *record.folder_name;
    set.online_id = record.beatmap_set_id;
    set.artist = text(record.artist);
    set.artist_unicode = text(record.artist_unicode);
    set.title = text(record.title);
    set.title_unicode = text(record.title_unicode);
    set.creator = text(record.creator);
    set.tags = text(record.tags);
    set.source = text(record.source);
    return set;
}

// The osu! difficulties per folder, a record at a time: the rules of detail::group_folders,
// for records kept in an OsuDb and for records read in passing alike.
class FolderGroups {
public:
    template <class Record>
    void add(const Record& record) {
        if (record.mode != 0 || !record.folder_name || !record.osu_file) return;
        // The .osu name is later joined to the folder; one that leaves it is no difficulty.
        if (!library::stays_inside(*record.osu_file)) return;
        auto at = by_folder_.find(*record.folder_name);
        if (at == by_folder_.end()) {
            at = by_folder_.emplace(std::string(*record.folder_name), groups_.size()).first;
            groups_.push_back(new_group(record));
        }
        LibrarySet& group = groups_[at->second];
        if (group.online_id <= 0 && record.beatmap_set_id > 0) group.online_id = record.beatmap_set_id;
        group.beatmaps.push_back(library_beatmap(record));
    }

    std::vector<LibrarySet> take() && { return std::move(groups_); }

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    std::vector<LibrarySet> groups_;
    // Keyed by copies: a record read in passing holds its folder name only while it is read.
    std::unordered_map<std::string, std::size_t, Hash, std::equal_to<>> by_folder_;
};

// The groups whose folder exists under Songs become tasks; the others count as missing. A
// folder name that would leave Songs names no folder of this installation. The folders are
// looked up on threads of `chunk` groups each, as they are scanned later.
Result<std::vector<ScanTask>> scan_tasks(std::vector<LibrarySet> groups, const fs::path& songs, std::size_t chunk,
                                         std::size_t& missing) {
    std::vector<std::optional<fs::path>> folders(groups.size());
    auto looked_up = library::run_chunks(groups.size(), chunk, [&](std::size_t first, std::size_t size) {
        for (std::size_t i = first; i < first + size; ++i) {
            auto path = library::join_inside(songs, groups[i].id);
            std::error_code ec;
            if (path && fs::is_directory(*path, ec) && !groups[i].beatmaps.empty()) folders[i] = std::move(path);
        }
    });
    if (!looked_up) return fail(fmt::format("扫描曲库目录失败：{}", looked_up.error().root()));
    std::vector<ScanTask> tasks;
    tasks.reserve(groups.size());
    for (std::size_t i = 0; i < groups.size(); ++i) {
        if (!folders[i]) {
            ++missing;
            continue;
        }
        tasks.push_back({std::move(*folders[i]), std::move(groups[i])});
    }
    return tasks;
}

std::vector<Collection> read_collections(const fs::path& file) {
    auto bytes = sys::read_file(file);
    if (!bytes) return {};
    auto db = read_collection_db(*bytes);
    if (!db) return {};
    return detail::library_collections(*db);
}

// The sets of osu!.db, grouped as the records are read: no record is kept, and texts are
// copied once, from the file's bytes into the sets.
Result<std::vector<LibrarySet>> read_groups(const fs::path& file) {
    try {
        auto bytes = sys::read_file(file);
        if (!bytes) return std::unexpected(std::move(bytes.error()));
        FolderGroups groups;
        auto db = read_osu_db(*bytes, [&](const OsuDbBeatmapView& record) { groups.add(record); });
        if (!db) return std::unexpected(std::move(db.error()));
        return std::move(groups).take();
    } catch (const std::bad_alloc&) {
        return fail(fmt::format("{} does not fit in memory", file.string()));
    }
}

} // namespace

namespace detail {

double beatmap_bpm(std::span<const TimingPoint> points) {
    double bpm = 0.0;
    for (const auto& point : points) {
        if (point.beat_length > 0) bpm = std::max(bpm, 60000.0 / point.beat_length);
    }
    return bpm;
}

std::vector<LibrarySet> group_folders(const OsuDb& db) {
    FolderGroups groups;
    for (const auto& record : db.beatmaps) groups.add(record);
    return std::move(groups).take();
}

std::vector<Collection> library_collections(const CollectionDb& db) {
    std::vector<Collection> collections;
    for (const auto& stored : db.collections) {
        if (!stored.name || stored.name->empty()) continue;
        Collection collection{*stored.name, {}};
        std::unordered_set<std::string_view> seen;
        for (const auto& md5 : stored.md5s) {
            if (md5 && seen.insert(*md5).second) collection.md5s.push_back(*md5);
        }
        collections.push_back(std::move(collection));
    }
    library::order_collections(collections);
    return collections;
}

Result<std::vector<LibrarySet>> scan_folders(std::vector<ScanTask> tasks, std::size_t chunk, FolderScan scan) {
    // One slot per task, each written only by the worker of its chunk.
    std::vector<LibrarySet> sets(tasks.size());
    auto scanned = library::run_chunks(tasks.size(), chunk, [&](std::size_t first, std::size_t size) {
        for (std::size_t i = first; i < first + size; ++i) sets[i] = scan(std::move(tasks[i]));
    });
    if (!scanned) return fail(fmt::format("扫描曲库目录失败：{}", scanned.error().root()));
    return sets;
}

} // namespace detail

Result<Library> load_library(const fs::path& dir) {
    const auto start = Clock::now();
    auto groups = read_groups(dir / "osu!.db");
    if (!groups) return fail(fmt::format("解析 osu!.db 失败：{}", groups.error().message()));

    std::size_t missing = 0;
    const unsigned threads = library::scan_threads();
    const std::size_t lookup_chunk = library::chunk_size(groups->size(), threads);
    auto tasks = scan_tasks(std::move(*groups), dir / "Songs", lookup_chunk, missing);
    if (!tasks) return std::unexpected(std::move(tasks.error()));
    const std::size_t chunk = library::chunk_size(tasks->size(), threads);
    auto sets = detail::scan_folders(std::move(*tasks), chunk);
    if (!sets) return std::unexpected(std::move(sets.error()));

    Library library;
    library.sets = std::move(*sets);
    library.collections = read_collections(dir / "collection.db");
    log::info(target, "stable 曲库:{} 个谱面集({} 个目录缺失)/ {} 个收藏夹({:.2f}s)", library.sets.size(), missing,
              library.collections.size(),
              std::chrono::duration<double>(Clock::now() - start).count());
    return library;
}

} // namespace lumo::stable
