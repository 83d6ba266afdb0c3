#include "src/stable/library_load.hpp"
#include "src/stable/set_cover.hpp"

#include "src/library/cover.hpp"
#include "src/tests/file_support.hpp"
#include "src/tests/library_load_support.hpp"
#include "src/tests/stable_db_writer.hpp"
#include "tools/testing/log_capture.hpp"
#include "tools/testing/scoped_env.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <mutex>
#include <new>

namespace {

namespace fs = std::filesystem;
namespace stable = lumo::stable;
using lumo::testing::LogCapture;
using lumo::Library;
using lumo::LibrarySet;
using lumo::SetFile;
using lumo::testing::TempDir;
using lumo::testing::names_of;
using lumo::testing::stable_log_target;
using lumo::testing::write_file;

constexpr std::int32_t version = 20251102;

stable::OsuDbBeatmap record(std::string folder, std::string osu_file, std::string name, std::int32_t set_id = 0) {
    stable::OsuDbBeatmap b;
    b.folder_name = std::move(folder);
    b.osu_file = std::move(osu_file);
    b.difficulty = std::move(name);
    b.beatmap_set_id = set_id;
    return b;
}

const LibrarySet* find(const Library& library, std::string_view id) {
    for (const auto& set : library.sets) {
        if (set.id == id) return &set;
    }
    return nullptr;
}

// Every rule of the load, one folder each, in one osu!.db with its Songs folder.
class StableLoad : public ::testing::Test {
protected:
    void SetUp() override {
        auto& b = db.beatmaps;
        db.version = version;
        // "texts": the first difficulty gives the texts, absent ones stay empty; its online ID is
        // -1 then 123, so the set takes 123. The second difficulty carries every difficulty field.
        auto first = record("texts", "a.osu", "A", -1);
        first.artist = "Artist";
        first.title = "Title";
        first.title_unicode = "タイトル";
        first.creator = "mapper";
        first.tags = "tag";
        first.source = "src";
        b.push_back(first);
        auto second = record("texts", "b.osu", "B", 123);
        second.artist = "Other";
        second.md5 = "md5b";
        second.approach_rate = 9.5f;
        second.circle_size = 4;
        second.overall_difficulty = 8;
        second.hp_drain = 6;
        second.total_time_ms = 90000;
        second.beatmap_id = 77;
        second.star_ratings[0] = {{2, 7.5}, {0, 5.25}, {0, 9.0}};
        second.timing_points = {{500, 0, true}, {-50, 100, false}, {250, 200, true}};
        b.push_back(second);
        // "ids": 123 then 456 keeps 123; only inherited points give bpm 0; no no-mod star rating.
        b.push_back(record("ids", "a.osu", "A", 123));
        b.back().timing_points = {{-100, 0, false}};
        b.back().star_ratings[0] = {{16, 6.0}};
        b.push_back(record("ids", "b.osu", "B", 456));
        // Other modes are ignored: a taiko-only folder is no set and not missing.
        b.push_back(record("taiko", "t.osu", "T"));
        b.back().mode = 1;
        b.push_back(record("ids", "m.osu", "Mania"));
        b.back().mode = 3;
        // Records without a folder or a .osu name.
        b.push_back(record("ids", "x.osu", "no folder"));
        b.back().folder_name.reset();
        b.push_back(record("ids", "x.osu", "no osu"));
        b.back().osu_file.reset();
        // Deleted from Songs: counts once however many difficulties name it.
        for (const char* name : {"1", "2", "3"}) b.push_back(record("deleted", std::string(name) + ".osu", name));
        // A file where a folder should be counts as missing.
        b.push_back(record("a file", "a.osu", "A"));
        // Names that would leave Songs: the folders count as missing, the .osu names as absent.
        b.push_back(record("../outside", "a.osu", "A"));
        b.push_back(record("/abs", "a.osu", "A"));
        b.push_back(record("ids", "..\\..\\x.osu", "climbs"));
        b.push_back(record("ids", "/etc/x.osu", "absolute"));
        b.push_back(record("ids", std::string("a\0b.osu", 7), "nul"));
        // "files": the listing's pictures and the storyboard mark.
        b.push_back(record("files", "f.osu", "F"));

        const fs::path songs = dir.path() / "Songs";
        fs::create_directories(songs / "texts");
        fs::create_directories(songs / "ids");
        fs::create_directories(songs / "taiko");
        write_file(songs / "a file", "x");
        fs::create_directories(dir.path() / "outside");
        write_file(songs / "files" / "BG.JPG", "0123456789");
        write_file(songs / "files" / "bg.png", "");
        write_file(songs / "files" / "video.mp4", "v");
        write_file(songs / "files" / "f.osu", "osu file format v14\n");
        fs::create_directories(songs / "files" / "folder.png");
        // 2024-01-01 00:00:00.123456789 as the folder's time.
        const timespec times[2] = {{1704067200, 123456789}, {1704067200, 123456789}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (songs / "files").c_str(), times, 0), 0);

        lumo::stable::CollectionDb collections;
        collections.collections = {
            {"first", {"a", "b", std::nullopt, "a", "a"}},
            {"", {"c"}},
            {std::nullopt, {"d"}},
            {"FAVOURITES", {"e"}},
            {"favourites2", {}},
        };
        write_file(dir.path() / "collection.db", lumo::testing::collection_db_bytes(collections));
        write_db();
    }

    void write_db() { write_file(dir.path() / "osu!.db", lumo::testing::osu_db_bytes(db)); }

    TempDir dir;
    stable::OsuDb db;
};

TEST_F(StableLoad, EdgeCasesOfSetsFilesAndCollections) {
    LogCapture log;
    auto loaded = stable::load_library(dir.path());
    ASSERT_TRUE(loaded) << loaded.error().message();

    std::vector<std::string> ids;
    for (const auto& set : loaded->sets) ids.push_back(set.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"texts", "ids", "files"}));
    EXPECT_TRUE(loaded->skins.empty());

    const auto& texts = *find(*loaded, "texts");
    EXPECT_EQ(texts.online_id, 123);
    EXPECT_EQ(texts.artist, "Artist");
    EXPECT_EQ(texts.artist_unicode, "");
    EXPECT_EQ(texts.title, "Title");
    EXPECT_EQ(texts.title_unicode, "タイトル");
    EXPECT_EQ(texts.creator, "mapper");
    EXPECT_EQ(texts.tags, "tag");
    EXPECT_EQ(texts.source, "src");
    EXPECT_EQ(texts.root, (dir.path() / "Songs" / "texts").string());
    ASSERT_EQ(names_of(texts), (std::vector<std::string>{"A", "B"}));
    const auto& b = texts.beatmaps[1];
    EXPECT_EQ(b.sha2, "b.osu");
    EXPECT_EQ(b.md5, "md5b");
    EXPECT_EQ(b.ruleset, "osu");
    EXPECT_DOUBLE_EQ(b.star_rating, 5.25);
    EXPECT_DOUBLE_EQ(b.length_ms, 90000);
    EXPECT_DOUBLE_EQ(b.ar, 9.5);
    EXPECT_DOUBLE_EQ(b.cs, 4);
    EXPECT_DOUBLE_EQ(b.od, 8);
    EXPECT_DOUBLE_EQ(b.hp, 6);
    EXPECT_DOUBLE_EQ(b.bpm, 240);
    EXPECT_EQ(b.online_id, 77);
    EXPECT_EQ(texts.beatmaps[0].md5, "");

    const auto& ids_set = *find(*loaded, "ids");
    EXPECT_EQ(ids_set.online_id, 123);
    EXPECT_EQ(names_of(ids_set), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(ids_set.beatmaps[0].bpm, 0);
    EXPECT_EQ(ids_set.beatmaps[0].star_rating, 0);
    EXPECT_TRUE(ids_set.files.empty());
    EXPECT_FALSE(ids_set.sb_video);

    const auto& files = *find(*loaded, "files");
    EXPECT_EQ(files.files, (std::vector<SetFile>{{"BG.JPG", "", 10}}));
    EXPECT_TRUE(files.sb_video);
    EXPECT_EQ(files.date_added_ms, 1704067200123);

    ASSERT_EQ(loaded->collections.size(), 3u);
    EXPECT_EQ(loaded->collections[0], (lumo::Collection{"FAVOURITES", {"e"}}));
    EXPECT_EQ(loaded->collections[1], (lumo::Collection{"first", {"a", "b"}}));
    EXPECT_EQ(loaded->collections[2], (lumo::Collection{"favourites2", {}}));

    // "deleted", "a file", "../outside" and "/abs".
    const auto lines = log.of(stable_log_target);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("stable 曲库:3 个谱面集(4 个目录缺失)/ 3 个收藏夹(")) << lines[0];
    EXPECT_TRUE(lines[0].ends_with("s)")) << lines[0];
}

TEST_F(StableLoad, DatabasesThatFailOrHoldNothing) {
    // Without a kept difficulty: no set, nothing missing, and the collections are still read.
    db.beatmaps = {record("taiko", "t.osu", "T")};
    db.beatmaps[0].mode = 1;
    write_db();
    {
        LogCapture log;
        auto loaded = stable::load_library(dir.path());
        ASSERT_TRUE(loaded) << loaded.error().message();
        EXPECT_TRUE(loaded->sets.empty());
        EXPECT_EQ(loaded->collections.size(), 3u);
        ASSERT_EQ(log.of(stable_log_target).size(), 1u);
        EXPECT_TRUE(log.of(stable_log_target)[0].starts_with("stable 曲库:0 个谱面集(0 个目录缺失)/ 3 个收藏夹("))
            << log.of(stable_log_target)[0];
    }

    // A collection.db that is missing or malformed gives no collections and no error.
    for (std::string_view bytes : {std::string_view(), std::string_view("\x01\x02")}) {
        fs::remove(dir.path() / "collection.db");
        if (!bytes.empty()) write_file(dir.path() / "collection.db", bytes);
        auto loaded = stable::load_library(dir.path());
        ASSERT_TRUE(loaded) << loaded.error().message();
        EXPECT_TRUE(loaded->collections.empty());
    }

    // osu!.db missing, cut short or a folder: the load fails with the reader's description.
    const auto bytes = lumo::testing::osu_db_bytes(db);
    struct Case {
        const char* name;
        std::function<void()> prepare;
        std::string reason;  // what follows the fixed text, from its start
    };
    const fs::path file = dir.path() / "osu!.db";
    const std::vector<Case> cases = {
        {"missing", [&] { fs::remove(file); }, "cannot open " + file.string()},
        {"cut short", [&] { write_file(file, bytes.substr(0, bytes.size() - 3)); }, "osu!.db ends"},
        {"a folder", [&] { fs::remove(file); fs::create_directory(file); }, file.string() + " is not a regular file"},
    };
    for (const auto& c : cases) {
        c.prepare();
        auto loaded = stable::load_library(dir.path());
        ASSERT_FALSE(loaded) << c.name;
        EXPECT_TRUE(loaded.error().root().starts_with("解析 osu!.db 失败：" + c.reason)) << c.name << ": " << loaded.error().root();
        fs::remove_all(file);
    }
}

TEST(StableLoadParts, BpmFromPositiveBeatLengths) {
    struct Case {
        std::vector<stable::TimingPoint> points;
        double bpm;
    };
    const std::vector<Case> cases = {
        {{}, 0},
        {{{-100, 0, false}, {-50, 10, false}}, 0},
        {{{500, 0, true}, {250, 100, true}}, 240},
        {{{250, 0, true}, {-25, 50, false}, {500, 100, true}}, 240},
        {{{0, 0, true}, {1000, 10, true}}, 60},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(stable::detail::beatmap_bpm(c.points), c.bpm);
}

TEST(StableLoadParts, AFailingWorkerFailsTheScan) {
    std::vector<stable::ScanTask> tasks(7);
    for (std::size_t i = 0; i < tasks.size(); ++i) tasks[i].set.id = std::to_string(i);
    const auto throws = +[](stable::ScanTask) -> LibrarySet { throw std::bad_alloc(); };
    auto failed = stable::detail::scan_folders(tasks, 2, throws);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().root(), std::string("扫描曲库目录失败：") + std::bad_alloc().what());

    // 7 tasks by 3: workers of 3, 3 and 1, the sets back in task order.
    static std::mutex lock;
    static std::vector<std::string> seen;
    const auto keeps = +[](stable::ScanTask task) {
        std::lock_guard guard(lock);
        seen.push_back(task.set.id);
        return task.set;
    };
    auto scanned = stable::detail::scan_folders(tasks, 3, keeps);
    ASSERT_TRUE(scanned);
    std::vector<std::string> ids;
    for (const auto& set : *scanned) ids.push_back(set.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"0", "1", "2", "3", "4", "5", "6"}));
    auto none = stable::detail::scan_folders({}, 0, keeps);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
    EXPECT_EQ(seen.size(), 7u);
}

TEST(StableLoadParts, FolderTimes) {
    EXPECT_EQ(stable::unix_ms({1704067200, 123456789}), 1704067200123);
    EXPECT_EQ(stable::unix_ms({0, 999999}), 0);
    EXPECT_EQ(stable::unix_ms({-1, 500000000}), 0);
}

// A set folder with .osu files naming backgrounds, and pictures beside them.
TEST(StableCover, TheFourSteps) {
    TempDir dir;
    const fs::path root = dir.path() / "set";
    const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "data";
    const std::string jpeg = "\xFF\xD8\xFF\xE0jpeg";
    const auto osu = [](std::string_view background) {
        return "osu file format v14\n\n[Events]\n0,0,\"" + std::string(background) + "\",0,0\n";
    };
    write_file(root / "no-bg.osu", "osu file format v14\n\n[Events]\n");
    write_file(root / "bg.osu", osu("bg.png"));
    write_file(root / "missing.osu", osu("gone.jpg"));
    write_file(root / "other.osu", osu("other.jpg"));
    write_file(root / "climbs.osu", osu("..\\secret.png"));
    write_file(root / "text.osu", osu("notes.png"));
    write_file(root / "sub.osu", osu("sb/bg.png"));
    write_file(root / "bg.png", png);
    write_file(root / "other.jpg", jpeg);
    write_file(root / "notes.png", "not a picture");
    write_file(root / "sb" / "bg.png", jpeg);
    write_file(dir.path() / "secret.png", png);

    const auto set = [&](std::vector<std::string> osu_files, std::vector<SetFile> files) {
        LibrarySet s;
        s.root = root.string();
        for (auto& name : osu_files) {
            s.beatmaps.emplace_back();
            s.beatmaps.back().sha2 = name;
        }
        s.files = std::move(files);
        return s;
    };
    const SetFile other{"other.jpg", "", 9};
    struct Case {
        const char* name;
        LibrarySet set;
        std::optional<std::string_view> mime;
    };
    LibrarySet rootless = set({"bg.osu"}, {other});
    rootless.root.reset();
    const std::vector<Case> cases = {
        {"no root", rootless, std::nullopt},
        {"a .osu without background, then one with", set({"absent.osu", "no-bg.osu", "bg.osu"}, {}), "image/png"},
        {"a missing background falls to the set's files", set({"missing.osu", "bg.osu"}, {other}), "image/jpeg"},
        {"a missing background and no files", set({"missing.osu", "bg.osu"}, {}), std::nullopt},
        {"a background that climbs out is unreadable", set({"climbs.osu"}, {other}), "image/jpeg"},
        {"a background that is no picture", set({"text.osu"}, {{"notes.png", "", 13}}), std::nullopt},
        {"a background in a subfolder", set({"sub.osu"}, {}), "image/jpeg"},
        {"no background: the largest picture", set({"no-bg.osu"}, {{"bg.png", "", 12}, other}), "image/png"},
        {"a .osu name that climbs out", set({"../set/bg.osu"}, {other}), "image/jpeg"},
    };
    for (const auto& c : cases) {
        const auto url = stable::set_cover(c.set);
        if (!c.mime) {
            EXPECT_FALSE(url) << c.name;
            continue;
        }
        ASSERT_TRUE(url) << c.name;
        EXPECT_TRUE(url->starts_with("data:" + std::string(*c.mime) + ";base64,")) << c.name << ": " << url->substr(0, 40);
    }
}

} // namespace
