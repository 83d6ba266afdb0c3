/*
 * Exercises a cache of set locations that lives in one JSON file, through its public calls and
 * through the parser and writer beneath them. The fixture moves the configuration folder to a
 * temporary directory, and on_disk() reads the file back separately, so what get and put report
 * can be compared with what was really stored. Entries keep their order from oldest to newest,
 * which decides what a full cache drops. The rest covers strict parsing, exact output, failed
 * writes and puts from several threads.
 */
#include "src/path_cache/path_cache.hpp"
#include "src/path_cache/path_cache_json.hpp"

#include "platform/sys/file.hpp"
#include "src/lazer/store.hpp"
#include "src/tests/file_support.hpp"
#include "tools/testing/fixtures.hpp"
#include "tools/testing/scoped_env.hpp"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cmath>
#include <functional>
#include <thread>

namespace {

namespace fs = std::filesystem;
using lumo::CachedDiff;
using lumo::CachedSet;
using lumo::VFile;
using lumo::path_cache::Map;
using lumo::testing::ScopedEnv;
using lumo::testing::TempDir;
using lumo::testing::write_file;
namespace path_cache = lumo::path_cache;

// The key ends up in both the hash and the path, so sets made from different keys compare unequal,
// and a long key makes a large file.
CachedSet lazer_set(const std::string& key) {
    CachedSet set;
    set.diffs.push_back({key + "-sha", "Hard", 5.5, 120000.0, "/d/files/a/ab/" + key});
    set.manifest = std::vector<VFile>{{"bg.jpg", "/d/files/b/bc/bcd"}};
    return set;
}

// Entries go in by rising number, so k0 is the oldest and the first to be dropped.
Map entries(std::size_t n) {
    Map map;
    for (std::size_t i = 0; i < n; ++i) map.assign("k" + std::to_string(i), lazer_set(std::to_string(i)));
    return map;
}

class PathCacheFile : public ::testing::Test {
protected:
    // root has to come before xdg and file, which both use its path while being initialised.
    TempDir root;
    ScopedEnv xdg{"XDG_CONFIG_HOME", root.path().string()};
    // Spelled out by hand instead of taken from path_cache::file(), so that the location itself is
    // under test.
    fs::path file = root.path() / "com.velthar.lumo" / "path-cache.json";

    Map on_disk() const { return path_cache::load_from(file); }
};

TEST_F(PathCacheFile, FileNameAndNoFile) {
    EXPECT_EQ(path_cache::file(), file);
    EXPECT_EQ(path_cache::get("k"), std::nullopt);
    // A lookup must not create anything; the folder appears with the first put.
    EXPECT_FALSE(fs::exists(file.parent_path()));
    path_cache::put("k", lazer_set("1"));
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(path_cache::get("k"), lazer_set("1"));
    // The file is alone in its folder, so saving leaves no temporary or lock file behind.
    EXPECT_EQ(lumo::testing::file_names(file.parent_path()), std::vector<std::string>{"path-cache.json"});
    // Where the user's sets lie is the user's own business.
    constexpr auto others = fs::perms::group_all | fs::perms::others_all;
    EXPECT_EQ(fs::status(file.parent_path()).permissions() & others, fs::perms::none);
    EXPECT_EQ(fs::status(file).permissions() & others, fs::perms::none);
}

TEST_F(PathCacheFile, FullCache) {
    struct Case {
        const char* what;
        std::size_t before;
        std::string key;
        std::size_t after;
        std::optional<std::string> gone;
    };
    // The limit is 400, and a put drops at most one entry. A file of 450 therefore stays at 450
    // after a new key: k0 goes, "new" comes, and the excess is not trimmed. Replacing k7 drops
    // nothing.
    const std::vector<Case> cases = {
        {"400, new key: the oldest goes", 400, "new", 400, "k0"},
        {"400, existing key: nothing goes", 400, "k7", 400, std::nullopt},
        {"450 written elsewhere, new key", 450, "new", 450, "k0"},
        {"399, new key", 399, "new", 400, std::nullopt},
    };
    for (const auto& c : cases) {
        // Writes the map as it is, without applying the limit; the case of 450 depends on that.
        path_cache::save(entries(c.before));
        CachedSet changed = lazer_set("changed");
        path_cache::put(c.key, changed);
        const Map after = on_disk();
        EXPECT_EQ(after.size(), c.after) << c.what;
        ASSERT_NE(after.find(c.key), nullptr) << c.what;
        EXPECT_EQ(*after.find(c.key), changed) << c.what;
        // The key just put is the newest even if it was there before: k7 moves from the eighth
        // place to the end.
        EXPECT_EQ(after.entries().back().first, c.key) << c.what;
        if (c.gone) {
            EXPECT_EQ(after.find(*c.gone), nullptr) << c.what;
        }
        // Counts the survivors among the original keys. With 450 before and k0 gone this is 449,
        // so nothing besides the named entry was lost.
        std::size_t kept = 0;
        for (std::size_t i = 0; i < c.before; ++i) kept += after.find("k" + std::to_string(i)) != nullptr;
        EXPECT_EQ(kept, c.gone ? c.before - 1 : c.before) << c.what;
    }
}

TEST_F(PathCacheFile, RefusedFilesReadAsEmptyAndAreReplacedByTheNextPut) {
    const std::string good = R"({"k":{"diffs":[{"sha2":"s","name":"n","star":1,"lengthMs":2,"osuPath":"/p"}],"manifest":null}})";
    // The plain text must parse first; otherwise the cases that append to it would be refused for
    // the wrong reason.
    ASSERT_TRUE(path_cache::parse(good));
    // One mistake anywhere refuses the whole file, not just the entry it is in. In the nesting
    // case the two objects and 127 arrays make 129 levels, one past the cap, even though the
    // member holding them is unknown and would be skipped.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"trailing characters", good + "x"},
        {"a second object", good + "{}"},
        {"star null", R"({"k":{"diffs":[{"star":null}]}})"},
        {"star a string", R"({"k":{"diffs":[{"star":"1"}]}})"},
        {"diff member twice", R"({"k":{"diffs":[{"sha2":"a","sha2":"b"}]}})"},
        {"set member twice", R"({"k":{"diffs":[],"diffs":[]}})"},
        {"vfile without path", R"({"k":{"manifest":[{"name":"a"}]}})"},
        {"vfile array of one", R"({"k":{"manifest":[["a"]]}})"},
        {"vfile array of three", R"({"k":{"manifest":[["a","b","c"]]}})"},
        {"diff array too long", R"({"k":{"diffs":[["s","n",1,2,"p","x"]]}})"},
        {"diffs null", R"({"k":{"diffs":null}})"},
        {"top level array", "[]"},
        {"not UTF-8", "{\"k\xff\":{}}"},
        {"byte-order mark", "\xef\xbb\xbf{}"},
        {"number out of range", R"({"k":{"diffs":[{"star":1e400}]}})"},
        {"leading zero", R"({"k":{"diffs":[{"star":01}]}})"},
        {"no digit after the point", R"({"k":{"diffs":[{"star":1.}]}})"},
        {"no digit before the point", R"({"k":{"diffs":[{"star":.5}]}})"},
        {"plus sign", R"({"k":{"diffs":[{"star":+1}]}})"},
        {"lone high surrogate", R"({"k\ud800":{}})"},
        {"lone low surrogate", R"({"k\udc00":{}})"},
        {"control character in a string", "{\"k\t\":{}}"},
        {"bad escape", R"({"k\x":{}})"},
        {"unterminated", R"({"k":{})"},
        {"trailing comma", R"({"k":{},})"},
        {"single quotes", "{'k':{}}"},
        {"nesting past 128 in a skipped member",
         R"({"k":{"x":)" + std::string(127, '[') + std::string(127, ']') + "}}"},
    };
    for (const auto& [what, text] : cases) {
        EXPECT_FALSE(path_cache::parse(text)) << what;
        write_file(file, text);
        EXPECT_EQ(path_cache::get("k"), std::nullopt) << what;
        path_cache::put("new", lazer_set("1"));
        const Map after = on_disk();
        // The put starts from an empty map, so the refused text is replaced whole and only the new
        // entry remains.
        ASSERT_EQ(after.size(), 1u) << what;
        EXPECT_EQ(after.entries()[0].first, "new") << what;
    }
}

TEST_F(PathCacheFile, ReaderForms) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::pair<std::string, CachedSet>> sets;
    };
    // Sets, diffs and files may also be arrays, with their members in a fixed order and missing
    // ones at the end left at their defaults: ["s","n",-1] has length 0 and no path. A repeated
    // top-level key is allowed, unlike a repeated member inside a set, and takes the later place,
    // so "a" ends up after "b". Two objects and 126 arrays make 128 levels, which just fits.
    const std::vector<Case> cases = {
        {"diff without osuPath, unknown members skipped",
         R"({"k":{"extra":[1,{"a":null}],"diffs":[{"sha2":"s","x":1,"name":"n","star":5,"lengthMs":1.5}]}})",
         {{"k", {{{"s", "n", 5.0, 1.5, ""}}, std::nullopt}}}},
        {"array forms, short", R"({"k":[[["s","n",-1]]],"j":[],"i":[[],[["a","/b"]]]})",
         {{"k", {{{"s", "n", -1.0, 0.0, ""}}, std::nullopt}},
          {"j", {}},
          {"i", {{}, std::vector<VFile>{{"a", "/b"}}}}}},
        {"vfile object with an unknown member", R"({"k":{"manifest":[{"path":"/p","x":0,"name":"n"}]}})",
         {{"k", {{}, std::vector<VFile>{{"n", "/p"}}}}}},
        {"repeated top-level key: the later wins", R"({"a":{},"b":{},"a":{"diffs":[["later"]]}})",
         {{"b", {}}, {"a", {{{"later", "", 0.0, 0.0, ""}}, std::nullopt}}}},
        {"blanks everywhere", " \n{ \"k\" :\t{ \"manifest\" : null , \"diffs\" : [ ] } }\r\n ", {{"k", {}}}},
        {"empty object", "{}", {}},
        {"escapes and nesting up to the cap", R"({"k\u00e9\ud83c\udfb5\n\/":{"x":)" + std::string(126, '[') + std::string(126, ']') + "}}",
         {{"k\u00e9\U0001F3B5\n/", {}}}},
        {"numbers of every form", R"({"k":{"diffs":[{"star":-0.5e-1,"lengthMs":1E+2},{"star":0,"lengthMs":-0}]}})",
         {{"k", {{{"", "", -0.05, 100.0, ""}, {"", "", 0.0, 0.0, ""}}, std::nullopt}}}},
        {"large integers as numbers", R"({"k":{"diffs":[{"star":18446744073709551615,"lengthMs":-9007199254740993}]}})",
         {{"k", {{{"", "", 18446744073709551615.0, -9007199254740993.0, ""}}, std::nullopt}}}},
    };
    for (const auto& c : cases) {
        const auto map = path_cache::parse(c.text);
        ASSERT_TRUE(map) << c.what << ": " << map.error().message();
        // Compares the ordered entries, so a right set in the wrong place fails too.
        EXPECT_EQ(map->entries(), c.sets) << c.what;
    }
}

TEST_F(PathCacheFile, WriterBytes) {
    Map map;
    // The name holds a non-ASCII letter, which has to be written as itself and not as an escape.
    map.assign("stable set", {{{"a.osu", "Héllo", 5.25, 90000.0, "/songs/1 x/a.osu"}}, std::nullopt});
    // JSON has no form for NaN or infinity, and the stray byte is not UTF-8, so the writer has to
    // replace all three: the numbers become 0.0 and the byte becomes U+FFFD.
    map.assign("lazer", {{{"ff", "N\"q", std::nan(""), INFINITY, "/d/files/f/ff/ff"}},
                         std::vector<VFile>{{"bg\xff.jpg", "/d/files/b/bb/bb"}}});
    EXPECT_EQ(path_cache::serialize(map),
              R"({"stable set":{"diffs":[{"sha2":"a.osu","name":"Héllo","star":5.25,"lengthMs":90000.0,)"
              R"("osuPath":"/songs/1 x/a.osu"}],"manifest":null},)"
              R"("lazer":{"diffs":[{"sha2":"ff","name":"N\"q","star":0.0,"lengthMs":0.0,"osuPath":"/d/files/f/ff/ff"}],)"
              R"("manifest":[{"name":"bg�.jpg","path":"/d/files/b/bb/bb"}]}})");

    // What the writer had to change reads back as changed, and the file stays readable.
    path_cache::save(map);
    const Map back = on_disk();
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back.find("lazer")->diffs[0].star, 0.0);
    EXPECT_EQ(back.find("lazer")->manifest->at(0).name, "bg\ufffd.jpg");
    // The set that needed no replacement comes back exactly equal.
    EXPECT_EQ(*back.find("stable set"), *map.find("stable set"));
}

TEST_F(PathCacheFile, RoundTripOnRealNames) {
    const auto songs = lumo::testing::fixture("mezleca-osu-stuff/data/osu/Songs");
    const auto lazer = lumo::testing::fixture("mezleca-osu-stuff/data/lazer");
    LUMO_REQUIRE_FIXTURE(songs);
    LUMO_REQUIRE_FIXTURE(lazer);

    Map map;
    for (const auto& folder : fs::directory_iterator(songs)) {
        CachedSet set;
        for (const auto& entry : fs::directory_iterator(folder.path())) {
            if (entry.path().extension() != ".osu") continue;
            const auto name = entry.path().filename().string();
            set.diffs.push_back({name, name.substr(0, 20), 4.75, 61234.5, (folder.path() / name).string()});
        }
        map.assign(folder.path().filename().string(), std::move(set));
    }
    // osu!lazer-shaped sets: the store's own files, named after their keys, in sets of 10.
    std::vector<lumo::SetFile> files;
    for (const auto& entry : fs::recursive_directory_iterator(lazer / "files")) {
        if (entry.is_regular_file()) files.push_back({entry.path().filename().string() + ".osu", entry.path().filename().string(), 1});
    }
    ASSERT_GT(files.size(), 20u);
    // Steps through the files ten at a time, and the last part takes what is left: 25 files would
    // give parts of 10, 10 and 5.
    for (std::size_t at = 0; at < files.size(); at += 10) {
        const std::span<const lumo::SetFile> part(files.data() + at, std::min<std::size_t>(10, files.size() - at));
        CachedSet set;
        for (const auto& f : part) set.diffs.push_back({f.hash, f.filename, 6.0, 1.0, lumo::lazer::store_file(lazer, f.hash)->string()});
        // Uses the store's own code for the manifest, so the paths in it have the shape the
        // program itself produces.
        set.manifest = lumo::lazer::manifest_of_set(part, lazer);
        map.assign("lazer" + std::to_string(at), std::move(set));
    }
    map.assign("日本語 Ёлка", {{{"сложный", "難しい", 7.0, 2.0, "/songs/日本語/Ёлка [難しい].osu"}},
                               std::vector<VFile>{{"фон/背景.png", "/store/фон"}}});

    path_cache::save(map);
    const Map back = on_disk();
    EXPECT_EQ(back, map);
    // Equality alone would hold for useless paths too, so the paths that were read back are looked
    // up on disk.
    std::size_t checked = 0;
    for (const auto& [key, set] : back.entries()) {
        // This set was made up for its characters, and its paths lead nowhere.
        if (key.starts_with("日本語")) continue;
        for (const auto& d : set.diffs) checked += fs::is_regular_file(d.osu_path);
        if (set.manifest) {
            for (const auto& f : *set.manifest) EXPECT_TRUE(fs::is_regular_file(f.path)) << f.path;
        }
    }
    // Guards against a run in which almost no path was found, where the loop above would prove
    // nothing.
    EXPECT_GT(checked, 100u);
}

TEST_F(PathCacheFile, AFailedSaveLeavesTheOldFile) {
    path_cache::save(entries(2));
    const auto before = lumo::sys::read_file(file).value();

    // The new text is far past the file-size limit, so the write fails part-way.
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // Going past the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets the
    // write return an error, the case wanted here.
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = old;
    // Only the soft limit is lowered; with the hard one unchanged, the old value can be set again
    // without privileges.
    limited.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    // The key of 100000 characters goes into the hash and the path, so the new text is over 200000
    // bytes against a limit of 4096.
    path_cache::put("big", lazer_set(std::string(100000, 'x')));
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, old_handler);

    // The old bytes are intact, so the new text can't have been written over the file in place;
    // the folder check after it shows that no partial file stays either.
    EXPECT_EQ(lumo::sys::read_file(file).value(), before);
    EXPECT_EQ(lumo::testing::file_names(file.parent_path()), std::vector<std::string>{"path-cache.json"});
}

TEST_F(PathCacheFile, ConcurrentPutsLoseNothing) {
    std::vector<std::jthread> threads;
    // 8 threads with 50 keys each give 400, exactly the limit, so no entry is dropped for room and
    // a missing key can only be a lost update.
    for (int t = 0; t < 8; ++t) {
        // t is captured by value because the loop changes it while the threads run.
        threads.emplace_back([t] {
            for (int i = 0; i < 50; ++i) path_cache::put(std::to_string(t) + "-" + std::to_string(i), lazer_set("x"));
        });
    }
    // Destroying the jthreads joins them, so all puts are finished before the file is read.
    threads.clear();
    const Map after = on_disk();
    EXPECT_EQ(after.size(), 400u);
    for (int t = 0; t < 8; ++t) {
        for (int i = 0; i < 50; ++i) EXPECT_NE(after.find(std::to_string(t) + "-" + std::to_string(i)), nullptr);
    }
}

TEST_F(PathCacheFile, Remove) {
    path_cache::save(entries(3));
    const auto written = fs::last_write_time(file);
    path_cache::remove("absent");
    EXPECT_EQ(fs::last_write_time(file), written) << "nothing removed, nothing written";
    path_cache::remove("k1");
    const Map after = on_disk();
    EXPECT_EQ(after.size(), 2u);
    EXPECT_EQ(after.find("k1"), nullptr);
}

} // namespace
