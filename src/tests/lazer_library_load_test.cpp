/*
 * Checks how lazer::load_library turns a client.realm into a Library: which sets, beatmaps, files,
 * collections and skins survive, in what order, and what is logged on the way. The fixture fills a
 * FakeLazer and puts a small file store beside the realm in a temporary directory; its tests load
 * that data with the store, without it, or straight from bytes. The file check is also run alone
 * with worker functions supplied by the test. The plain tests after that cover the row limit, a
 * missing table and paths that hold no database.
 */
#include "src/lazer/file_check.hpp"
#include "src/lazer/lazer_db.hpp"
#include "src/lazer/library_load.hpp"

#include "tools/testing/log_capture.hpp"
#include "src/lazer/store.hpp"
#include "src/tests/file_support.hpp"
#include "src/tests/lazer_library_fake.hpp"
#include "src/tests/library_load_support.hpp"
#include "tools/testing/scoped_env.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <new>

namespace {

namespace fs = std::filesystem;
namespace lazer = lumo::lazer;
using lumo::testing::LogCapture;
using lumo::Library;
using lumo::LibrarySet;
using lumo::SetFile;
using lumo::testing::FakeLazer;
using lumo::testing::TempDir;
using lumo::testing::lazer_log_target;
using lumo::testing::names_of;
using lumo::testing::write_file;
using dornlet::Value;
using Level = lumo::log::Level;

// The stream is a temporary, so the file is flushed and closed when the statement ends and a load
// right after it sees all the bytes.
void write_realm(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Every edge case of the load, one set (or collection, or skin) each, in one file with a store.
class LazerLoad : public ::testing::Test {
protected:
    // Sets are numbered by online_id and added in that order, since the tests expect table order
    // back. In a call to f.set the usages and the beatmaps may be built in either order; that does
    // no harm, because links use the returned row numbers.
    void SetUp() override {
        FakeLazer& f = fake;
        const auto meta = f.metadata("Foo", "Song", "", "mapper");
        const auto meta_mania = f.metadata("Mania Artist", "Mania Title", "マニア", "maniac");
        const auto diff = f.difficulty(9.5f, 4.0f, 8.0f, 6.0f);
        // The md5 is derived from the hash, so "osu3a" is expected back as "md5osu3a". The 7 is
        // the beatmap's own online id, the same for all of them.
        auto osu = [&](std::string hash, std::string name, std::optional<std::uint64_t> metadata = std::nullopt,
                       std::optional<std::uint64_t> difficulty = std::nullopt) {
            return f.beatmap({hash, 0, name, "md5" + hash, metadata, difficulty, 7});
        };
        // Adds the usage and also puts the file in the store, whereas a bare f.usage leaves it
        // missing there. The hash is only a key and does not match the contents. The default "x"
        // makes a file of size 1.
        auto present = [&](std::string name, std::string hash, std::string_view bytes = "x") {
            write_file(dir.path() / "files" / *lazer::store_path(hash), bytes);
            return f.usage(name, hash);
        };

        // 1: deleted; 2: taiko only.
        f.set(1, {present("a.osu", "osu1")}, {osu("osu1", "A", meta)}, {{"DeletePending", Value::boolean(true)}});
        // Ruleset row 1 is taiko. With no osu beatmap left, the whole set is expected to go.
        f.set(2, {present("t.osu", "tai2")}, {f.beatmap({"tai2", 1, "T", "m", meta, {}, 0})});
        // 3: osu, mania, osu in link order; the first has a Difficulty row.
        f.set(3, {present("x.osu", "osu3a"), present("m.osu", "man3"), present("y.osu", "osu3b")},
              {osu("osu3a", "X", meta, diff), f.beatmap({"man3", 2, "M", "m", meta, {}, 0}), osu("osu3b", "Y")});
        // 4: a difficulty whose hash names none of the set's files.
        f.set(4, {present("g.osu", "osu4")}, {osu("nofile4", "Gone", meta), osu("osu4", "Kept")});
        // 5: the first link is mania, and still gives the texts.
        f.set(5, {present("m.osu", "man5"), present("o.osu", "osu5")},
              {f.beatmap({"man5", 2, "M", "m", meta_mania, {}, 0}), osu("osu5", "O", meta)});
        // 6: no OnlineID, DateAdded with nanoseconds.
        f.set(-1, {present("o.osu", "osu6")}, {osu("osu6", "O", meta)},
              {{"DateAdded", Value::timestamp({19723, 0, 123456789})}});
        // 7: an empty .mp3 stays, an empty .png goes; a storyboard marks the set.
        f.set(7, {present("o.osu", "osu7"), present("audio.mp3", "mp37", ""), present("bg.png", "png7", ""),
                  present("s.osb", "osb7")},
              {osu("osu7", "O", meta)});
        // 8: its .osu is not in the store: dropped after the check.
        f.set(8, {f.usage("o.osu", "osu8")}, {osu("osu8", "O", meta)});
        // 9: only the background is missing; a key the store refuses counts as missing.
        f.set(9, {present("o.osu", "osu9"), f.usage("bg.jpg", "jpg9"), f.usage("evil.png", "../../x")},
              {osu("osu9", "O", meta)});

        // Five rows of which three should load: the empty name and the absent name are dropped.
        // "first" repeats a hash to test that duplicates go, and "last" has no hash cell and
        // should still load, as an empty collection.
        auto& collections = f.tables[FakeLazer::Collections];
        auto md5s = [](std::vector<std::string> items) {
            std::vector<Value> out;
            for (auto& i : items) out.push_back(Value::string(i));
            return Value::list(out);
        };
        collections.add({{"Name", Value::string("first")}, {"BeatmapMD5Hashes", md5s({"a", "b", "a"})}});
        collections.add({{"Name", Value::string("")}, {"BeatmapMD5Hashes", md5s({"c"})}});
        collections.add({{"Name", Value::string("FAVOURITES")}, {"BeatmapMD5Hashes", md5s({"d"})}});
        collections.add({{"BeatmapMD5Hashes", md5s({"e"})}});
        collections.add({{"Name", Value::string("last")}});

        // This reference stays valid while present adds rows, because those calls grow other
        // tables and never the tables vector itself.
        auto& skins = f.tables[FakeLazer::Skins];
        // One nonzero byte in second place shows both the byte order and the leading zeros in the
        // id text, 000f and then zeros.
        std::array<std::uint8_t, 16> id{};
        id[1] = 0x0F;
        // Of the four skins only this one and "Alpha" should load. The name Skin.INI has to match
        // despite its case, skin.ini.bak must not match, and the third skin is deleted.
        skins.add({{"Name", Value::string("zeta")}, {"Creator", Value::string("z")},
                   {"Files", FakeLazer::links(FakeLazer::Usages, {present("Skin.INI", "ini1")})}, {"ID", Value::uuid(id)}});
        skins.add({{"Name", Value::string("no ini")}, {"Files", FakeLazer::links(FakeLazer::Usages, {present("skin.ini.bak", "ini2")})}});
        skins.add({{"Name", Value::string("deleted")}, {"DeletePending", Value::boolean(true)},
                   {"Files", FakeLazer::links(FakeLazer::Usages, {present("skin.ini", "ini3")})}});
        skins.add({{"Name", Value::string("Alpha")}, {"Files", FakeLazer::links(FakeLazer::Usages, {present("skin.ini", "ini4")})}});
        // Has to come last, since bytes takes the tables as they are at the call.
        write_realm(dir.path() / "client.realm", fake.bytes());
    }

    // Returns null for a set that was dropped. The pointer goes into library.sets, so it is good
    // only as long as that library is alive and unchanged.
    const LibrarySet* find(const Library& library, std::int64_t online_id) {
        for (const auto& set : library.sets) {
            if (set.online_id == online_id) return &set;
        }
        return nullptr;
    }

    TempDir dir;
    FakeLazer fake;
};

std::vector<std::string> files_of(const LibrarySet& set) {
    std::vector<std::string> out;
    for (const auto& f : set.files) out.push_back(f.filename);
    return out;
}

TEST_F(LazerLoad, EdgeCasesOfSetsCollectionsAndSkins) {
    // Created before the load so that the lines checked at the end of the test are captured.
    LogCapture log;
    auto loaded = lazer::load_library(dir.path() / "client.realm");
    ASSERT_TRUE(loaded) << loaded.error().message();
    const Library& library = *loaded;

    std::vector<std::int64_t> order;
    for (const auto& set : library.sets) order.push_back(set.online_id);
    EXPECT_EQ(order, (std::vector<std::int64_t>{3, 4, 5, -1, 7, 9}));  // table order; 1, 2, 8 dropped

    struct Case {
        std::int64_t online_id;
        std::vector<std::string> beatmaps;
        std::vector<std::string> files;
    };
    // Set 3 keeps m.osu among its files although its mania beatmap is not listed: the ruleset
    // filter acts on beatmaps, not on files. Set 7 loses its empty picture and set 9 both of its
    // missing ones.
    const std::vector<Case> cases = {
        {3, {"X", "Y"}, {"x.osu", "m.osu", "y.osu"}},
        {4, {"Kept"}, {"g.osu"}},
        {5, {"O"}, {"m.osu", "o.osu"}},
        {7, {"O"}, {"o.osu", "audio.mp3", "s.osb"}},
        {9, {"O"}, {"o.osu"}},
    };
    for (const auto& c : cases) {
        const LibrarySet* set = find(library, c.online_id);
        ASSERT_NE(set, nullptr) << c.online_id;
        EXPECT_EQ(names_of(*set), c.beatmaps) << c.online_id;
        EXPECT_EQ(files_of(*set), c.files) << c.online_id;
    }

    const LibrarySet& three = *find(library, 3);
    // The first byte 0xAB and the last byte 3, as FakeLazer::set writes them, in lower-case hex
    // without dashes.
    EXPECT_EQ(three.id, "ab000000000000000000000000000003");
    EXPECT_EQ(three.artist, "Foo");
    EXPECT_EQ(three.artist_unicode, "Foo");  // empty ArtistUnicode copies Artist
    // The fake stores an empty TitleUnicode, so this is Title copied over.
    EXPECT_EQ(three.title_unicode, "Song");
    EXPECT_EQ(three.creator, "mapper");
    EXPECT_EQ(three.tags, "tag");
    EXPECT_EQ(three.source, "src");
    // The set has no DateAdded cell, which loads as 0.
    EXPECT_EQ(three.date_added_ms, 0);
    EXPECT_FALSE(three.root);
    EXPECT_FALSE(three.sb_video);
    // The one byte that present wrote, measured by the file check.
    EXPECT_EQ(three.files[0].size, 1u);
    const auto& x = three.beatmaps[0];
    // All four values are exact in binary, so going from float to double loses nothing and plain
    // equality works.
    EXPECT_EQ(std::tie(x.ar, x.cs, x.od, x.hp), std::make_tuple(9.5, 4.0, 8.0, 6.0));
    EXPECT_EQ(x.sha2, "osu3a");
    EXPECT_EQ(x.md5, "md5osu3a");
    EXPECT_EQ(x.ruleset, "osu");
    EXPECT_EQ(std::tie(x.star_rating, x.length_ms, x.bpm, x.online_id), std::make_tuple(5.25, 90000.0, 180.0, std::int64_t{7}));
    const auto& y = three.beatmaps[1];  // no Difficulty link
    EXPECT_EQ(std::tie(y.ar, y.cs, y.od, y.hp), std::make_tuple(0.0, 0.0, 0.0, 0.0));

    const LibrarySet& five = *find(library, 5);
    EXPECT_EQ(five.artist, "Mania Artist");
    EXPECT_EQ(five.artist_unicode, "マニア");
    EXPECT_EQ(five.creator, "maniac");

    const LibrarySet& six = *find(library, -1);
    // 19723 days of 86,400,000 ms are 1,704,067,200,000 ms. The 123,456,789 ns add 123 ms and the
    // rest is cut off.
    EXPECT_EQ(six.date_added_ms, 1704067200000 + 123);
    EXPECT_TRUE(find(library, 7)->sb_video);
    // Index 1 is audio.mp3, kept although it is empty.
    EXPECT_EQ(find(library, 7)->files[1].size, 0u);

    ASSERT_EQ(library.collections.size(), 3u);
    // The favourites move to the front from the third row; the others keep their table order.
    EXPECT_EQ(library.collections[0], (lumo::Collection{"FAVOURITES", {"d"}}));
    EXPECT_EQ(library.collections[1], (lumo::Collection{"first", {"a", "b"}}));
    EXPECT_EQ(library.collections[2], (lumo::Collection{"last", {}}));

    ASSERT_EQ(library.skins.size(), 2u);
    // Alpha was added after zeta, so the skins come back by name and not by row. It has no ID
    // cell, which gives an empty id.
    EXPECT_EQ(library.skins[0].name, "Alpha");
    EXPECT_EQ(library.skins[0].id, "");
    EXPECT_EQ(library.skins[1].name, "zeta");
    EXPECT_EQ(library.skins[1].creator, "z");
    EXPECT_EQ(library.skins[1].id, "000f0000000000000000000000000000");
    EXPECT_EQ(library.skins[1].files, (std::vector<SetFile>{{"Skin.INI", "ini1", 0}}));  // skins are not measured

    // The lines are checked by position, so a new log line in between shifts these indexes. Those
    // that carry timings are compared only up to the first varying number.
    EXPECT_EQ(log.of(lazer_log_target)[0], "解析 realm: " + (dir.path() / "client.realm").string());
    EXPECT_TRUE(log.of(lazer_log_target)[1].starts_with("realm 预热:0.0MB 顺序读(")) << log.of(lazer_log_target)[1];
    EXPECT_TRUE(log.of(lazer_log_target)[2].starts_with("realm 谱面集:7 个(")) << log.of(lazer_log_target)[2];
    EXPECT_TRUE(log.of(lazer_log_target)[3].starts_with("realm 收藏夹:3 个(累计 ")) << log.of(lazer_log_target)[3];
    EXPECT_TRUE(log.of(lazer_log_target)[4].starts_with("realm 皮肤:2 个(累计 ")) << log.of(lazer_log_target)[4];
    // Nine rows less the deleted and the taiko set make 7, and set 8 falls to the file check,
    // leaving 6. The thread count can vary, so it is asked for and not written out.
    const std::string filter = log.of(lazer_log_target)[5];
    EXPECT_TRUE(filter.starts_with("曲库过滤:7 → 6 个可播放谱面集(" + std::to_string(lazer::file_check_threads()) + " 个线程,"))
        << filter;
}

TEST_F(LazerLoad, WithoutAStoreEveryFileStaysAtSizeZero) {
    // Each test gets its own fixture object and SetUp, so removing the store here does not touch
    // the other tests.
    fs::remove_all(dir.path() / "files");
    LogCapture log;
    auto loaded = lazer::load_library(dir.path() / "client.realm");
    ASSERT_TRUE(loaded) << loaded.error().message();
    EXPECT_TRUE(
        log.has(Level::Warn, lazer_log_target, (dir.path() / "files").string() + " 下没有 files/ 目录,跳过文件存在性过滤"));
    ASSERT_EQ(loaded->sets.size(), 7u);  // 8 keeps its missing .osu, 9 its missing pictures
    for (const auto& set : loaded->sets) {
        for (const auto& file : set.files) EXPECT_EQ(file.size, 0u) << file.filename;
    }
    EXPECT_EQ(files_of(*find(*loaded, 9)), (std::vector<std::string>{"o.osu", "bg.jpg", "evil.png"}));
    // The ruleset filter does not depend on the store: the mania beatmap of set 3 is gone here
    // too.
    EXPECT_EQ(names_of(*find(*loaded, 3)), (std::vector<std::string>{"X", "Y"}));
}

TEST_F(LazerLoad, AFailingWorkerFailsTheCheck) {
    // Loading from bytes gives no directory to check files in, so all 7 sets are still there for
    // the check to be run on separately.
    auto loaded = lazer::detail::load_library_bytes(std::make_shared<const std::vector<std::uint8_t>>(fake.bytes()));
    ASSERT_TRUE(loaded);
    auto sets = loaded->sets;
    // The unary plus turns the lambda into a plain function pointer, which works only without
    // captures. That is why the counting worker below uses static variables.
    const auto throws = +[](std::span<LibrarySet>, const fs::path&) { throw std::bad_alloc(); };
    // The exception thrown in a worker has to come back as an error value that carries its what()
    // text, not escape to the caller.
    auto checked = lazer::scan_lazer_sets(sets, 2, dir.path() / "files", throws);
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().root(), std::string("检查曲库文件失败：") + std::bad_alloc().what());

    // Consecutive chunks: 7 sets by 3 are three workers of 3, 3 and 1 sets.
    static std::atomic<int> calls;
    // Workers may run at the same time, so the push into sizes needs the lock; the counter is
    // atomic.
    static std::mutex lock;
    static std::vector<std::size_t> sizes;
    calls = 0;
    const auto counts = +[](std::span<LibrarySet> part, const fs::path&) {
        ++calls;
        std::lock_guard guard(lock);
        sizes.push_back(part.size());
    };
    ASSERT_TRUE(lazer::scan_lazer_sets(sets, 3, dir.path() / "files", counts));
    // Workers finish in no fixed order, so the sizes are sorted before they are compared.
    std::sort(sizes.begin(), sizes.end());
    EXPECT_EQ(sizes, (std::vector<std::size_t>{1, 3, 3}));
    std::vector<LibrarySet> none;
    // No sets and a thread count of 0 must still succeed without starting a worker, so calls stays
    // at 3.
    ASSERT_TRUE(lazer::scan_lazer_sets(none, 0, dir.path() / "files", counts));
    EXPECT_EQ(calls, 3);
}

// Libraries that are empty, missing a table or too big to read whole.
TEST(LazerLoadTables, SizesAndMissingTables) {
    TempDir dir;
    const auto realm = dir.path() / "client.realm";
    struct Case {
        const char* name;
        std::uint64_t set_rows;
        bool drop_skins;
        std::string error;  // empty: it loads
    };
    // The two large cases sit on either side of the limit: 50,000 rows load and one more is
    // refused.
    const std::vector<Case> cases = {
        {"no sets", 0, false, ""},
        {"exactly 50,000 rows", 50'000, false, ""},
        {"50,001 rows", 50'001, false, "class_BeatmapSet 行数过多，不支持整表载入"},
        {"no skin table", 0, true, "数据库中没有 class_Skin 表"},
    };
    for (const auto& c : cases) {
        FakeLazer fake;
        auto& sets = fake.tables[FakeLazer::Sets];
        // Sets the count directly instead of adding rows, which is enough because the columns left
        // below hold no cells.
        sets.rows = c.set_rows;
        // DeletePending, Files and Beatmaps as width-0 columns: every row an empty set.
        sets.columns.erase(sets.columns.begin() + 3, sets.columns.end());
        for (auto& column : sets.columns) column.cells.clear();
        // Renamed and not erased, so the tables after it keep their numbers and links stay right.
        if (c.drop_skins) fake.tables[FakeLazer::Skins].name = "class_Skins";
        write_realm(realm, fake.bytes(c.set_rows));
        // With the directory present the file check runs, and its summary is the last log line, as
        // tested below.
        fs::create_directories(dir.path() / "files");
        LogCapture log;
        auto loaded = lazer::load_library(realm);
        if (!c.error.empty()) {
            ASSERT_FALSE(loaded) << c.name;
            EXPECT_EQ(loaded.error().root(), c.error) << c.name;
            continue;
        }
        ASSERT_TRUE(loaded) << c.name << ": " << loaded.error().message();
        // Even 50,000 rows give no sets, because a set without a playable beatmap is dropped.
        EXPECT_TRUE(loaded->sets.empty()) << c.name;
        const auto lines = log.of(lazer_log_target);
        ASSERT_FALSE(lines.empty());
        EXPECT_TRUE(lines.back().starts_with("曲库过滤:0 → 0 个可播放谱面集(")) << c.name << ": " << lines.back();
    }
}

// Two ways to fail at opening: a file that exists but is plain text, and a path whose directory
// does not exist. Both share the same prefix, and the second must also report an I/O error.
TEST(LazerLoadTables, FilesThatAreNoDatabase) {
    TempDir dir;
    write_file(dir.path() / "client.realm", "not a realm file at all, just text");
    auto loaded = lazer::load_library(dir.path() / "client.realm");
    ASSERT_FALSE(loaded);
    EXPECT_TRUE(loaded.error().root().starts_with("打开 client.realm 失败：")) << loaded.error().root();
    auto missing = lazer::load_library(dir.path() / "nothing" / "client.realm");
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().root().starts_with("打开 client.realm 失败：I/O error: ")) << missing.error().root();
}

} // namespace
