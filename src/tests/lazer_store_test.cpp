/*
 * Checks how store keys become file paths and how the code built on that rule behaves: the
 * manifest of a set, the export of a skin to a folder and the choice of a set's cover. The tests
 * that need files work in temporary folders, where store() puts bytes at the path store_file()
 * gives for a key and hands the key back to go into a skin or set. Within a test the steps build
 * on each other: later checks reuse stored keys and exported files that earlier ones left behind.
 */
#include "src/lazer/set_cover.hpp"
#include "src/lazer/skin_export.hpp"
#include "src/lazer/store.hpp"

#include "src/library/cover.hpp"
#include "src/tests/file_support.hpp"
#include "tools/testing/fixtures.hpp"
#include "tools/testing/scoped_env.hpp"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using lumo::LazerSkin;
using lumo::LibrarySet;
using lumo::SetFile;
using lumo::testing::TempDir;
using lumo::testing::write_file;
namespace lazer = lumo::lazer;

// Puts the bytes into the store under the key and gives the key back.
std::string store(const fs::path& data, std::string key, std::string_view bytes) {
    // The path is dereferenced unchecked, so the key must be one that store_file() accepts, such
    // as "aa11".
    write_file(*lazer::store_file(data, key), bytes);
    return key;
}

// A path is the key's first character, then its first two, both in lower case, then the key as
// given: "AbC1" becomes a/ab/AbC1.
TEST(LazerStore, StorePaths) {
    const std::string real(64, 'a');
    struct Case {
        std::string key;
        std::optional<std::string> path;
    };
    // Lengths 2 and 128 pass while 1 and 129 fail, and anything but ASCII letters and digits is
    // refused. The key with a NUL needs its length of 4 spelled out, or the string would end at
    // "ab" and be valid.
    const std::vector<Case> cases = {
        {"0f3a" + std::string(60, 'b'), "0/0f/0f3a" + std::string(60, 'b')},
        {"AbC1", "a/ab/AbC1"},
        {"Zz", "z/zz/Zz"},
        {real, "a/aa/" + real},
        {std::string(128, '9'), "9/99/" + std::string(128, '9')},
        {std::string(129, '9'), std::nullopt},
        {"X", std::nullopt},
        {"", std::nullopt},
        {"../../x", std::nullopt},
        {"ab/cd", std::nullopt},
        {"ab.cd", std::nullopt},
        {"\xc3\xa4\xc3\xa4", std::nullopt},
        {std::string("ab\0c", 4), std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lazer::store_path(c.key), c.path) << c.key;
        const auto file = lazer::store_file("/data", c.key);
        if (c.path) {
            EXPECT_EQ(file, fs::path("/data/files") / *c.path);
        } else {
            EXPECT_EQ(file, std::nullopt) << c.key;
        }
    }
}

TEST(LazerStore, ManifestOfSet) {
    // The second file has no hash and the third a hash that is no valid key. Both are left out,
    // and the other two keep their order.
    const std::vector<SetFile> files = {
        {"b.osu", "abcdef", 1}, {"sb/x.png", "", 0}, {"audio.mp3", "../../etc", 1}, {"日本/ё.png", "0123", 1}};
    // The byte ff is not valid UTF-8, so it comes out as U+FFFD in the manifest's paths.
    const auto manifest = lazer::manifest_of_set(files, "/d\xff/osu");
    ASSERT_EQ(manifest.size(), 2u);
    EXPECT_EQ(manifest[0], (lumo::VFile{"b.osu", "/d\ufffd/osu/files/a/ab/abcdef"}));
    EXPECT_EQ(manifest[1], (lumo::VFile{"日本/ё.png", "/d\ufffd/osu/files/0/01/0123"}));
}

TEST(LazerStore, ExportSkinStaysInsideTheTarget) {
    TempDir data;
    TempDir dest;
    LazerSkin skin{"id", "A:B/C", "me", {}};
    // Each name is made relative before it is joined to the target: climbing pieces and the
    // leading slash go, backslashes become folders and forbidden characters become underscores.
    // Nothing is left of "..", so that entry yields no file and five of the six arrive.
    skin.files = {
        {"skin.ini", store(data.path(), "aa11", "[General]\n"), 0},
        {"../../x.png", store(data.path(), "bb22", "png!"), 0},
        {"sub\\dir\\hit.wav", store(data.path(), "cc33", "wav"), 0},
        {"/abs/name.png", store(data.path(), "dd44", "abs"), 0},
        {"c:o*l?o\"n.png", store(data.path(), "ee55", "colon"), 0},
        {"..", store(data.path(), "ff66", "nowhere"), 0},
    };
    const auto target = lazer::export_skin(data.path(), skin, dest.path());
    ASSERT_TRUE(target) << target.error().message();
    // The colon is replaced but the slash stays, so one skin name can make two folder levels.
    EXPECT_EQ(*target, dest.path() / "A_B/C");

    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(dest.path())) {
        if (!entry.is_regular_file()) continue;
        found.push_back(fs::relative(entry.path(), dest.path()).string());
    }
    // Directory iteration has no fixed order, so the names are sorted before they are compared.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"A_B/C/abs/name.png", "A_B/C/c_o_l_o_n.png", "A_B/C/skin.ini",
                                               "A_B/C/sub/dir/hit.wav", "A_B/C/x.png"}));
    EXPECT_EQ(lumo::testing::read_file(*target / "x.png"), "png!");

    // A second export copies nothing: a same-length change is not refreshed.
    write_file(*target / "skin.ini", "[Changed]\n");
    // Both edits keep the length, 10 bytes for skin.ini and 4 for x.png, and length is what
    // decides whether a file is copied again.
    write_file(*lazer::store_file(data.path(), "bb22"), "PNG!");
    ASSERT_TRUE(lazer::export_skin(data.path(), skin, dest.path()));
    EXPECT_EQ(lumo::testing::read_file(*target / "skin.ini"), "[Changed]\n");
    EXPECT_EQ(lumo::testing::read_file(*target / "x.png"), "png!");
    // A different length is copied again.
    write_file(*target / "x.png", "short");
    // "short" has 5 bytes against 4 in the store, so x.png is replaced and now shows the "PNG!"
    // stored earlier.
    ASSERT_TRUE(lazer::export_skin(data.path(), skin, dest.path()));
    EXPECT_EQ(lumo::testing::read_file(*target / "x.png"), "PNG!");

    // The name ".." reduces to nothing, which makes the destination itself the target.
    LazerSkin nameless{"id", "..", "", {{"skin.ini", "aa11", 0}}};
    EXPECT_EQ(lazer::export_skin(data.path(), nameless, dest.path()), dest.path());
    EXPECT_TRUE(fs::exists(dest.path() / "skin.ini"));
}

TEST(LazerStore, ExportSkinErrors) {
    TempDir data;
    TempDir dest;
    // "ab99" is a well-formed key with no stored file, so the failure comes from the copy and not
    // from the key check. It is listed second so that skin.ini has been copied by then.
    LazerSkin missing{"id", "S", "", {{"skin.ini", store(data.path(), "aa11", "x"), 0}, {"gone.png", "ab99", 0}}};
    const auto failed = lazer::export_skin(data.path(), missing, dest.path());
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().root().starts_with("挂载皮肤文件 gone.png 失败:")) << failed.error().root();
    // The system's reason follows the prefix; its wording varies, so just its presence is checked.
    EXPECT_GT(failed.error().root().size(), std::string("挂载皮肤文件 gone.png 失败:").size());
    EXPECT_TRUE(fs::exists(dest.path() / "S/skin.ini")) << "files copied before the failure stay";

    LazerSkin bad_key{"id", "S", "", {{"x.png", "../../x", 0}}};
    EXPECT_EQ(lazer::export_skin(data.path(), bad_key, dest.path()).error().root(),
              "挂载皮肤文件 x.png 失败:invalid store key");

    write_file(dest.path() / "file", "not a folder");
    EXPECT_TRUE(lazer::export_skin(data.path(), missing, dest.path() / "file")
                    .error()
                    .root()
                    .starts_with("创建皮肤缓存目录失败:"));

    // T/blocker is a file, so the skin's own folder T can be used but the subfolder for
    // blocker/skin.ini cannot be made.
    write_file(dest.path() / "T/blocker", "a file where a folder must go");
    LazerSkin nested{"id", "T", "", {{"blocker/skin.ini", "aa11", 0}}};
    EXPECT_TRUE(lazer::export_skin(data.path(), nested, dest.path()).error().root().starts_with("创建皮肤子目录失败:"));
}

TEST(LazerStore, SetCover) {
    TempDir data;
    const std::string jpeg = "\xff\xd8 jpeg bytes";
    const std::string png = "\x89PNG png bytes";
    LibrarySet set;
    // This difficulty is passed over: its text is not UTF-8 and its [Events] does not begin a
    // line. Otherwise big.png would also win after the erase below.
    set.beatmaps.push_back({store(data.path(), "aa00", "\xff not utf-8 [Events]\n0,0,\"big.png\"\n"), "", "", "osu"});
    set.beatmaps.push_back({store(data.path(), "bb00", "[Events]\n0,0,nothing\n"), "", "", "osu"});
    set.beatmaps.push_back({"../x", "", "", "osu"});
    set.beatmaps.push_back({store(data.path(), "cc00", "[Events]\n0,0,\"BG.jpg\",0,0\n"), "", "", "osu"});
    set.files = {{"big.png", store(data.path(), "dd00", png), 99}, {"bg.jpg", store(data.path(), "ee00", jpeg), 5}};

    // The second difficulty names no picture in the set, so the fallback (the largest) decides.
    EXPECT_EQ(lazer::set_cover(data.path(), set), lumo::library::cover_data_url(png));
    set.beatmaps.erase(set.beatmaps.begin() + 1);
    // With "nothing" gone, "../x" is skipped for having no store path and "BG.jpg" matches bg.jpg
    // in spite of its case. The named picture wins with size 5 over big.png with 99.
    EXPECT_EQ(lazer::set_cover(data.path(), set), lumo::library::cover_data_url(jpeg));

    set.files[1].size = 0;  // sizes never measured: no picture
    set.files[0].size = 0;
    EXPECT_EQ(lazer::set_cover(data.path(), set), std::nullopt);
    set.files[0].size = 99;
    set.files[0].hash = "zz99";  // not in the store
    EXPECT_EQ(lazer::set_cover(data.path(), set), std::nullopt);
    // The file now exists, but the picture type is told from the bytes, and a GIF is not one of
    // the accepted types.
    set.files[0].hash = store(data.path(), "ff00", "GIF89a");
    EXPECT_EQ(lazer::set_cover(data.path(), set), std::nullopt);
}

} // namespace
