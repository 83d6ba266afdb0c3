/*
 * Builds a Library from the database in one pass over three tables: sets, then collections, then
 * skins. Each row goes through a build function that returns a value to keep, nothing for a row to
 * leave out, or an error that ends the load; collections have no error case. Linked rows come from
 * the LazerDb cache, and their texts are copied, so the Library outlives the db. load_library then
 * checks the files against the store and marks storyboards and videos last, from the files that
 * remain.
 */
#include "src/lazer/library_load.hpp"

#include "dornlet/group.hpp"
#include "dornlet/realm.hpp"
#include "platform/sys/log.hpp"
#include "src/lazer/file_check.hpp"
#include "src/lazer/lazer_db.hpp"
#include "src/lazer/row_values.hpp"
#include "src/library/file_names.hpp"
#include "src/library/hex.hpp"
#include "src/library/library_order.hpp"
#include "src/library/parallel_chunks.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <optional>
#include <system_error>
#include <unordered_set>

namespace lumo::lazer {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using dornlet::Value;
using Kind = dornlet::Value::Kind;

constexpr std::string_view target = "lumo::lazer";
// 1 MiB: the size of one read, and also the divisor that turns the byte total into the MB of the
// log line.
constexpr std::size_t warm_up_piece = 1u << 20;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Reads the file once front to back so that the reader's scattered reads of the mapping hit
// the system's file cache. Nothing depends on it succeeding.
void warm_up(const fs::path& path) {
    const auto start = Clock::now();
    // A FIFO must not block the open; its reads then fail and end the warm-up.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    // A file that cannot be opened is left for the real open in load_library to report.
    if (fd < 0) return;
    std::vector<char> buffer(warm_up_piece);
    std::uint64_t total = 0;
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        // 0 is the end of the file and -1 a failure; both end the loop, and the bytes read so far
        // are still logged.
        if (got <= 0) break;
        total += static_cast<std::uint64_t>(got);
    }
    ::close(fd);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    log::info(target, "realm 预热:{:.1f}MB 顺序读({}ms)", static_cast<double>(total) / warm_up_piece, ms);
}

// The columns the load reads of each kind of row, and their cells' positions.
namespace set_row {
// The names and the enum below must stay in the same order, here and in the kinds that follow:
// Files is the fifth name, and set_row::files is 4.
constexpr std::string_view columns[] = {"ID", "OnlineID", "DateAdded", "DeletePending", "Files", "Beatmaps"};
enum : std::size_t { id, online_id, date_added, delete_pending, files, beatmaps };
} // namespace set_row
namespace beatmap_row {
constexpr std::string_view columns[] = {"Hash",   "Ruleset", "Difficulty", "MD5Hash",  "DifficultyName",
                                        "StarRating", "Length", "BPM", "OnlineID", "Metadata"};
enum : std::size_t { hash, ruleset, difficulty, md5, name, star_rating, length, bpm, online_id, metadata };
} // namespace beatmap_row
namespace difficulty_row {
constexpr std::string_view columns[] = {"ApproachRate", "CircleSize", "OverallDifficulty", "DrainRate"};
enum : std::size_t { ar, cs, od, hp };
} // namespace difficulty_row
namespace metadata_row {
constexpr std::string_view columns[] = {"Artist", "Title", "ArtistUnicode", "TitleUnicode", "Tags", "Source", "Author"};
enum : std::size_t { artist, title, artist_unicode, title_unicode, tags, source, author };
} // namespace metadata_row
namespace collection_row {
constexpr std::string_view columns[] = {"Name", "BeatmapMD5Hashes"};
enum : std::size_t { name, md5s };
} // namespace collection_row
namespace skin_row {
constexpr std::string_view columns[] = {"ID", "Name", "Creator", "DeletePending", "Files"};
enum : std::size_t { id, name, creator, delete_pending, files };
} // namespace skin_row

// Passes the 16 bytes to hex_lower in array order; a cell of another kind gives an empty id.
std::string uuid_text(const Value& cell) {
    std::string out;
    if (const auto* id = of_kind<std::array<std::uint8_t, 16>>(cell, Kind::Uuid)) {
        library::hex_lower(std::string_view(reinterpret_cast<const char*>(id->data()), id->size()), out);
    }
    return out;
}

// Joins days, seconds and nanoseconds into milliseconds. Day 1, second 1 and 500,000,000 ns give
// (86400 + 1) * 1000 + 500 = 86,401,500. An absent date gives 0, the same as the epoch itself.
std::int64_t date_added_ms(const Value& cell) {
    const auto* ts = of_kind<dornlet::Timestamp>(cell, Kind::Timestamp);
    if (ts == nullptr) return 0;
    return (ts->days * 86400 + static_cast<std::int64_t>(ts->second_of_day)) * 1000 + ts->nanoseconds / 1'000'000;
}

// The texts of the set from its first difficulty's metadata; a failure on the way leaves them
// empty, as a set without metadata is still playable.
void read_texts(LazerDb& db, const dornlet::Link& first, LibrarySet& set) {
    // The lambda lets each step give up with a null pointer while the fallbacks below still run.
    // It asks for the beatmap with the same columns as read_beatmap, so the row is already cached
    // when that has read it.
    const auto metadata = [&]() -> const Cells* {
        auto beatmap = resolve_link(db, first, beatmap_row::columns);
        if (!beatmap || *beatmap == nullptr) return nullptr;
        const auto* link = link_cell((**beatmap)[beatmap_row::metadata]);
        if (link == nullptr) return nullptr;
        auto row = resolve_link(db, *link, metadata_row::columns);
        return row ? *row : nullptr;
    }();
    if (metadata != nullptr) {
        const Cells& row = *metadata;
        set.artist = text_or_empty(row[metadata_row::artist]);
        set.title = text_or_empty(row[metadata_row::title]);
        set.artist_unicode = text_or_empty(row[metadata_row::artist_unicode]);
        set.title_unicode = text_or_empty(row[metadata_row::title_unicode]);
        set.tags = text_or_empty(row[metadata_row::tags]);
        set.source = text_or_empty(row[metadata_row::source]);
        set.creator = author_username(db, row[metadata_row::author]);
    }
    // Runs with or without metadata: an empty Unicode text takes the plain one, so both are empty
    // only when the plain one is.
    if (set.artist_unicode.empty()) set.artist_unicode = set.artist;
    if (set.title_unicode.empty()) set.title_unicode = set.title;
}

// The difficulty of one Beatmaps link, or none when it is not a playable osu! difficulty of
// this set.
Result<std::optional<LibraryBeatmap>> read_beatmap(LazerDb& db, const dornlet::Link& link,
                                                   const std::unordered_set<std::string_view>& hashes) {
    // A failed read of the beatmap or its difficulty row ends the load, but a row that is missing
    // or does not qualify gives none and the set goes on without it.
    auto found = resolve_link(db, link, beatmap_row::columns);
    if (!found) return std::unexpected(std::move(found.error()));
    if (*found == nullptr) return std::nullopt;
    const Cells& row = **found;
    const std::string* hash = text_cell(row[beatmap_row::hash]);
    // The hash names the .osu file, so it must be among the hashes of the set's own files;
    // otherwise there would be nothing to play. The lookup compares text, not addresses.
    if (hash == nullptr || hash->empty() || !hashes.contains(*hash)) return std::nullopt;
    std::string ruleset = ruleset_short_name(db, row[beatmap_row::ruleset]);
    if (ruleset != "osu") return std::nullopt;

    LibraryBeatmap beatmap;
    // Without a difficulty link or its row, the four values keep the defaults of LibraryBeatmap.
    if (const auto* difficulty_link = link_cell(row[beatmap_row::difficulty])) {
        auto difficulty = resolve_link(db, *difficulty_link, difficulty_row::columns);
        if (!difficulty) return std::unexpected(std::move(difficulty.error()));
        if (const Cells* d = *difficulty) {
            beatmap.ar = float_or_zero((*d)[difficulty_row::ar]);
            beatmap.cs = float_or_zero((*d)[difficulty_row::cs]);
            beatmap.od = float_or_zero((*d)[difficulty_row::od]);
            beatmap.hp = float_or_zero((*d)[difficulty_row::hp]);
        }
    }
    beatmap.sha2 = *hash;
    beatmap.md5 = text_or_empty(row[beatmap_row::md5]);
    beatmap.name = text_or_empty(row[beatmap_row::name]);
    beatmap.ruleset = std::move(ruleset);
    beatmap.star_rating = double_or_zero(row[beatmap_row::star_rating]);
    beatmap.length_ms = double_or_zero(row[beatmap_row::length]);
    beatmap.bpm = double_or_zero(row[beatmap_row::bpm]);
    // -1 stands for an absent online id; a stored 0 stays 0.
    beatmap.online_id = int_or(row[beatmap_row::online_id], -1);
    return beatmap;
}

// Gives none for a set that is being deleted, has no beatmap links or keeps no difficulty. Files
// are read before difficulties because read_beatmap needs their hashes, and the texts come last so
// that dropped sets do not cost those reads.
Result<std::optional<LibrarySet>> build_set(LazerDb& db, const Cells& row) {
    if (bool_is_true(row[set_row::delete_pending])) return std::nullopt;
    LibrarySet set;
    auto files = set_files(db, row[set_row::files]);
    if (!files) return std::unexpected(std::move(files.error()));
    set.files = std::move(*files);

    const auto* links = links_cell(row[set_row::beatmaps]);
    if (links == nullptr || links->empty()) return std::nullopt;
    // The views point into the strings of set.files, so that list must not change while the
    // difficulties are being read.
    std::unordered_set<std::string_view> hashes;
    for (const auto& file : set.files) hashes.insert(file.hash);
    for (const auto& link : *links) {
        auto beatmap = read_beatmap(db, link, hashes);
        if (!beatmap) return std::unexpected(std::move(beatmap.error()));
        if (*beatmap) set.beatmaps.push_back(std::move(**beatmap));
    }
    if (set.beatmaps.empty()) return std::nullopt;

    // The first link is used even if its difficulty was dropped, for example one of another
    // ruleset. front() is valid because an empty list has returned above.
    read_texts(db, links->front(), set);
    set.id = uuid_text(row[set_row::id]);
    set.online_id = int_or(row[set_row::online_id], -1);
    set.date_added_ms = date_added_ms(row[set_row::date_added]);
    return set;
}

// A collection without a name is left out, but one with a name and no hashes is kept.
std::optional<Collection> build_collection(const Cells& row) {
    const std::string* name = text_cell(row[collection_row::name]);
    if (name == nullptr || name->empty()) return std::nullopt;
    Collection collection{*name, {}};
    if (const auto* items = of_kind<std::vector<Value>>(row[collection_row::md5s], Kind::List)) {
        // Removes duplicates and keeps the first of each: A, B, A becomes A, B. The views point at
        // the strings of the row, which stay put, and not at collection.md5s, whose strings can
        // move as it grows.
        std::unordered_set<std::string_view> seen;
        for (const auto& item : *items) {
            const auto* md5 = of_kind<std::string>(item, Kind::String);
            if (md5 != nullptr && seen.insert(*md5).second) collection.md5s.push_back(*md5);
        }
    }
    return collection;
}

bool has_skin_ini(const std::vector<SetFile>& files) {
    return std::any_of(files.begin(), files.end(), [](const SetFile& file) {
        // The length of "skin.ini" is tested first, which saves normalising most names. A file in
        // a subfolder, such as "a/skin.ini" with 10 bytes, does not count.
        return file.filename.size() == 8 && library::normalise_name(file.filename) == "skin.ini";
    });
}

// A skin without a skin.ini among its files is left out. The files are moved into the result, so
// they are tested before that.
Result<std::optional<LazerSkin>> build_skin(LazerDb& db, const Cells& row) {
    if (bool_is_true(row[skin_row::delete_pending])) return std::nullopt;
    auto files = set_files(db, row[skin_row::files]);
    if (!files) return std::unexpected(std::move(files.error()));
    if (!has_skin_ini(*files)) return std::nullopt;
    return LazerSkin{uuid_text(row[skin_row::id]), text_or_empty(row[skin_row::name]), text_or_empty(row[skin_row::creator]),
                     std::move(*files)};
}

// Opening aside, the load up to the file check: the three tables read into the library.
Result<Library> read_library(dornlet::Realm realm, Clock::time_point start) {
    auto group = dornlet::realm::into_group(std::move(realm));
    if (!group) return fail(fmt::format("读取 Realm 组失败：{}", group.error().display()));
    // The db holds the cache for the whole function, so rows reached from sets and from skins
    // share it. It ends on return, when the library has its own copies.
    LazerDb db(std::move(*group));
    Library library;

    auto set_rows = table_rows(db, "class_BeatmapSet", set_row::columns);
    if (!set_rows) return std::unexpected(std::move(set_rows.error()));
    // One set that fails to read ends the whole load; a set that gives none is passed over.
    for (const auto& row : *set_rows) {
        auto set = build_set(db, row);
        if (!set) return std::unexpected(std::move(set.error()));
        if (*set) library.sets.push_back(std::move(**set));
    }
    // The clock started in the caller, so this time includes the warm-up and the opening, and the
    // later log lines add up from the same start.
    log::info(target, "realm 谱面集:{} 个({:.2f}s)", library.sets.size(), seconds_since(start));

    auto collection_rows = table_rows(db, "class_BeatmapCollection", collection_row::columns);
    if (!collection_rows) return std::unexpected(std::move(collection_rows.error()));
    for (const auto& row : *collection_rows) {
        if (auto collection = build_collection(row)) library.collections.push_back(std::move(*collection));
    }
    library::order_collections(library.collections);
    log::info(target, "realm 收藏夹:{} 个(累计 {:.2f}s)", library.collections.size(), seconds_since(start));

    auto skin_rows = table_rows(db, "class_Skin", skin_row::columns);
    if (!skin_rows) return std::unexpected(std::move(skin_rows.error()));
    for (const auto& row : *skin_rows) {
        auto skin = build_skin(db, row);
        if (!skin) return std::unexpected(std::move(skin.error()));
        if (*skin) library.skins.push_back(std::move(**skin));
    }
    library::order_skins(library.skins);
    log::info(target, "realm 皮肤:{} 个(累计 {:.2f}s)", library.skins.size(), seconds_since(start));
    return library;
}

// Looks at names alone, so it must run after the file check: a video that is missing from the
// store would otherwise still set the flag.
void mark_sb_video(Library& library) {
    for (auto& set : library.sets) {
        set.sb_video = std::any_of(set.files.begin(), set.files.end(),
                                   [](const SetFile& file) { return library::is_sb_or_video(file.filename); });
    }
}

Result<void> check_files(Library& library, const fs::path& store) {
    const unsigned threads = file_check_threads();
    // Taken before the check because the log line compares it with the number of sets left, and
    // the chunk size is computed from it.
    const std::size_t before = library.sets.size();
    const std::size_t chunk = library::chunk_size(before, threads);
    const auto start = Clock::now();
    // Returns at once on failure, as half-checked sets must not be filtered or used.
    if (auto checked = scan_lazer_sets(library.sets, chunk, store); !checked) return checked;
    // The check can empty either list: files that are gone, or difficulties whose .osu file is
    // gone. A set needs both to stay.
    std::erase_if(library.sets, [](const LibrarySet& set) { return set.files.empty() || set.beatmaps.empty(); });
    log::info(target, "曲库过滤:{} → {} 个可播放谱面集({} 个线程,{:.2f}s)", before, library.sets.size(), threads,
              seconds_since(start));
    return {};
}

} // namespace

// Opens and reads the database, then filters by the store. A failure at any of these steps gives
// an error instead of a partial library.
Result<Library> load_library(const fs::path& realm_path) {
    log::info(target, "解析 realm: {}", realm_path.string());
    const auto start = Clock::now();
    warm_up(realm_path);

    auto realm = dornlet::realm::open(realm_path);
    if (!realm) return fail(fmt::format("打开 client.realm 失败：{}", realm.error().display()));
    auto library = read_library(std::move(*realm), start);
    if (!library) return library;

    const fs::path store = realm_path.parent_path() / "files";
    std::error_code ec;
    // With the error code this does not throw; a folder that cannot be examined counts as absent.
    // The check is then skipped, so all sets stay and their file sizes remain 0.
    if (!fs::is_directory(store, ec)) {
        log::warn(target, "{} 下没有 files/ 目录,跳过文件存在性过滤", store.string());
    } else if (auto checked = check_files(*library, store); !checked) {
        return std::unexpected(std::move(checked.error()));
    }
    mark_sb_video(*library);
    return library;
}

namespace detail {

// Sizes stay 0 here because nothing measures the files. The clock starts after the opening, so the
// logged times cover the reading alone.
Result<Library> load_library_bytes(std::shared_ptr<const std::vector<std::uint8_t>> bytes) {
    auto realm = dornlet::realm::open_bytes(std::move(bytes));
    if (!realm) return fail(fmt::format("打开 client.realm 失败：{}", realm.error().display()));
    auto library = read_library(std::move(*realm), Clock::now());
    if (!library) return library;
    mark_sb_video(*library);
    return library;
}

} // namespace detail

} // namespace lumo::lazer
