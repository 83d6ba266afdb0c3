// The skin commands: the skins of a folder, the list over client.realm and both skin folders
// with its order, and the choice of a skin checked, stored and sent.

#include "src/commands/skin_commands.hpp"
#include "src/commands/skin_infos.hpp"
#include "src/lazer/data_dir.hpp"
#include "src/lazer/store.hpp"
#include "src/stable/manual_dir.hpp"
#include "src/tests/commands_support.hpp"
#include "src/tests/ctl_play_support.hpp"
#include "src/tests/file_support.hpp"
#include "src/tests/lazer_library_fake.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstring>
#include <fstream>

namespace lumo::commands::test {
namespace {

namespace fs = std::filesystem;
using lumo::testing::FakeLazer;
using lumo::testing::ScopedEnv;
using lumo::testing::TempDir;
using dornlet::Value;

// A file that only has to be there, unless its text is given.
void touch(const fs::path& file, std::string_view text = "x") { lumo::testing::write_file(file, text); }

// Takes the list by value so both sides of a comparison can be sorted without touching the
// caller's copy. Directory iteration has no guaranteed order, so scan results are only comparable
// after a sort, and paths are the one field that is unique here.
std::vector<SkinInfo> sorted_by_path(std::vector<SkinInfo> list) {
    std::ranges::sort(list, {}, &SkinInfo::path);
    return list;
}

// A folder is offered under its full name, so the directory x.osk stays "x.osk". A file is offered
// only when ".osk" occurs in its name in any letter case, and its name is cut at the first
// occurrence: "two.osk.osk" gives "two" and "Blue.OSK.bak" gives "Blue". The file ".osk" has
// nothing before the cut and is left out.
TEST(CommandsSkin, AFolderOffersItsFoldersAndItsArchives) {
    TempDir dir;
    const fs::path skins = dir.path() / "Skins";
    fs::create_directories(skins / "x.osk");
    fs::create_directories(skins / "Plain");
    // A file x.osk cannot sit beside the folder x.osk: it is in a second skin folder.
    const fs::path other = dir.path() / "skins";
    // This path differs from the first skin folder only by the case of one letter, so the test
    // needs a case-sensitive file system. No line creates the folder, so the write has to make it.
    touch(other / "x.osk");
    touch(skins / "Blue.OSK.bak");
    touch(skins / "readme.txt");
    touch(skins / ".osk");
    touch(skins / "ÜBER.Osk");
    touch(skins / "two.osk.osk");
    fs::create_directories(dir.path() / "elsewhere");
    // A link to a directory counts as a folder and is listed under the link's own name and path,
    // not the target's. The link after it points at nothing, so it must be skipped without an
    // error even though its name ends in .osk.
    fs::create_directory_symlink(dir.path() / "elsewhere", skins / "linked");
    fs::create_symlink(dir.path() / "gone", skins / "dead.osk");
    touch(skins / "Plain" / "Inner.osk");  // subfolders are not searched

    std::vector<SkinInfo> list;
    scan_skin_folder(skins, "stable", list);
    // The second scan goes into the same list, so a scan has to append and leave earlier entries
    // alone.
    scan_skin_folder(other, "lazer", list);
    const auto at = [&](const char* name) { return (skins / name).string(); };
    EXPECT_EQ(sorted_by_path(list), sorted_by_path({
                                        {"x", (other / "x.osk").string(), "lazer"},
                                        {"x.osk", at("x.osk"), "stable"},
                                        {"Plain", at("Plain"), "stable"},
                                        {"Blue", at("Blue.OSK.bak"), "stable"},
                                        {"ÜBER", at("ÜBER.Osk"), "stable"},
                                        {"two", at("two.osk.osk"), "stable"},
                                        {"linked", at("linked"), "stable"},
                                    }));

    std::vector<SkinInfo> none;
    // A folder that is missing, or a path that is a plain file, adds nothing and must not throw.
    scan_skin_folder(dir.path() / "missing", "lazer", none);
    scan_skin_folder(skins / "readme.txt", "lazer", none);
    EXPECT_TRUE(none.empty());
}

// The paths are only labels that show where each entry ended up. Within lazer the lower-cased keys
// are a, b, b, z, ä, ǆ, giving 5, 3, 6, 8, 2, 7. The stable entries follow as a, b, giving 4, 1,
// although "1" came first in the input.
TEST(CommandsSkin, TheListIsOrderedBySourceThenByTheLowerCasedName) {
    std::vector<SkinInfo> list = {
        {"b", "1", "stable"}, {"Ärger", "2", "lazer"}, {"b", "3", "lazer"},  {"A", "4", "stable"},
        {"a", "5", "lazer"},  {"B", "6", "lazer"},     {"ǅ", "7", "lazer"}, {"z", "8", "lazer"},
    };
    order_skin_infos(list);
    std::vector<std::string> paths;
    for (const auto& s : list) paths.push_back(s.path);
    // "ǅ" lower-cases to "ǆ" (past every ASCII letter and "ä"); equal keys keep their order.
    EXPECT_EQ(paths, (std::vector<std::string>{"5", "3", "6", "8", "2", "7", "4", "1"}));
}

// osu!lazer and osu!stable folders in a temporary folder, each with its skin folder; the
// controller over the fake renderer.
struct SkinWorld {
    // Has to stay the first member: the initialisers below build their paths from it, and being
    // destroyed last it outlives them.
    TempDir dir;
    // The environment is redirected by member initialisers, so it is already in place when the
    // constructor body sets the manual folders. The settings file and the skin cache are later
    // looked for below this config folder.
    ScopedEnv config{"XDG_CONFIG_HOME", (dir.path() / "config").string()};
    ScopedEnv data_home{"XDG_DATA_HOME", (dir.path() / "data").string()};
    ScopedEnv home{"HOME", (dir.path() / "home").string()};
    ScopedEnv wine{"WINEPREFIX", std::nullopt};
    fs::path lazer = dir.path() / "lazer";
    fs::path stable = dir.path() / "osu";

    // `realm`: the client.realm to use; the store files of the real one are linked.
    explicit SkinWorld(const fs::path& realm, bool real_store) {
        // The folders and links are laid out first and handed to set_manual_dir last, so each
        // folder already has its database when it is set. The databases are links, not copies.
        // Without `real_store` the name "files" stays free, since a test that links its own store
        // there would otherwise fail on an existing path.
        fs::create_directories(lazer / "skins");
        fs::create_directories(stable / "Skins");
        fs::create_symlink(realm, lazer / "client.realm");
        if (real_store) fs::create_directory_symlink(ctl::test::real_lazer() / "files", lazer / "files");
        fs::create_symlink(ctl::test::real_stable() / "osu!.db", stable / "osu!.db");
        EXPECT_TRUE(lazer::set_manual_dir(lazer));
        EXPECT_TRUE(stable::set_manual_dir(stable));
    }
    // The manual folders are kept outside this object and would leak into the next test. The
    // destructor body runs before the members go, so the redirected environment still holds while
    // they are cleared.
    ~SkinWorld() {
        (void)lazer::set_manual_dir(std::nullopt);
        (void)stable::set_manual_dir(std::nullopt);
    }
    fs::path settings_file() const { return dir.path() / "config" / "com.velthar.lumo" / "settings.json"; }
};

struct SkinApp {
    ctl::test::FakeApp fake;
    Runtime runtime;

    // `nowhere` is used only when `renderer_starts` is false; it then stands in as the renderer
    // program, and a path with no file behind it makes the start fail.
    explicit SkinApp(Settings settings = Settings::defaults(), bool renderer_starts = true,
                     const fs::path& nowhere = "/nonexistent/renderer")
        : fake(std::move(settings), {"lumo"}, std::nullopt,
               renderer_starts ? lumo::testing::built_program("lumo-fake-renderer") : nowhere) {}

    // Runs one command and waits for its reply. A timeout becomes a rejected answer with its own
    // text, so the caller's comparison fails with a readable message. Only the first reply is
    // returned.
    Answer call(std::string_view name, std::string_view args = "{}") {
        Replies replies;
        invoke(fake.app, runtime, name, args, "main", replies.make());
        if (!replies.wait_count(1)) return rejected("no reply in time");
        return replies.answers().front();
    }
    // The setting is copied out while the lock is held, because the return value is built before
    // the guard is released.
    std::optional<std::string> skin() {
        std::lock_guard lock(fake.app->state().settings_lock);
        return fake.app->state().settings.skin;
    }
};

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. On a rejected
// answer the text is not parsed, as an error message need not be JSON; the empty array lets the
// caller carry on.
nlohmann::json listed(const Answer& answer) {
    EXPECT_TRUE(answer.ok) << answer.text;
    return answer.ok ? nlohmann::json::parse(answer.text) : nlohmann::json::array();
}

// Builds one entry as skin_list should return it. JSON objects compare by content, so the order of
// the keys does not matter.
nlohmann::json info(const std::string& name, const fs::path& path, const std::string& source) {
    return {{"name", name}, {"path", path.string()}, {"source", source}};
}

TEST(CommandsSkin, SkinListGivesBothFoldersLazerFirstWithTheRealRealm) {
    LUMO_REQUIRE_OSU_DATA();
    SkinWorld world(ctl::test::real_lazer() / "client.realm", true);
    fs::create_directories(world.lazer / "skins" / "b");
    fs::create_directories(world.lazer / "skins" / "A");
    touch(world.lazer / "skins" / "Zed.osk");
    touch(world.lazer / "skins" / "notes.txt");
    fs::create_directories(world.stable / "Skins" / "Ärger");
    fs::create_directories(world.stable / "Skins" / "A");
    touch(world.stable / "Skins" / "c.OSK");

    SkinApp app;
    // The real client.realm holds only the built-in skins, which have no skin.ini: none listed.
    const auto expected = nlohmann::json::array({
        info("A", world.lazer / "skins" / "A", "lazer"),
        info("b", world.lazer / "skins" / "b", "lazer"),
        info("Zed", world.lazer / "skins" / "Zed.osk", "lazer"),
        info("A", world.stable / "Skins" / "A", "stable"),
        info("c", world.stable / "Skins" / "c.OSK", "stable"),
        info("Ärger", world.stable / "Skins" / "Ärger", "stable"),
    });
    EXPECT_EQ(listed(app.call("skin_list")), expected);

    // Without the folders there is nothing to list, and no failure.
    fs::remove_all(world.lazer / "skins");
    // The same app is asked again after the folders are gone, so the folders must be read on each
    // call and not remembered from the first one.
    fs::remove_all(world.stable / "Skins");
    EXPECT_EQ(app.call("skin_list"), resolved("[]"));
    // Listing skins must not start the renderer.
    EXPECT_FALSE(app.fake.running());
}

// A client.realm with skins of its own, and their store files.
struct SkinRealm {
    TempDir dir;
    fs::path realm = dir.path() / "client.realm";
    // Hex text of the 16 id bytes given to skin() in the constructor, unnamed bytes being zero.
    // The two must be changed together. The other id starts with a zero byte, which checks that
    // leading zeros are kept in the text.
    std::string blue_id = "0f000000000000000000000000000000";
    std::string argon_id = "00aa0000000000000000000000000000";

    SkinRealm() {
        FakeLazer fake;
        auto skin = [&](std::array<std::uint8_t, 16> id, const char* name, const char* creator, const char* hash) {
            // The skin.ini names the skin "x" while the tests expect "Blue (Maker)" and "argon",
            // so a listed name has to come from the realm row and not from this file. The file
            // must still exist in the store under the path derived from its hash.
            touch(dir.path() / "files" / *lazer::store_path(hash), "[General]\nName: x\n");
            fake.tables[FakeLazer::Skins].add({{"Name", Value::string(name)},
                                                {"Creator", Value::string(creator)},
                                                {"Files", FakeLazer::links(FakeLazer::Usages, {fake.usage("skin.ini", hash)})},
                                                {"ID", Value::uuid(id)}});
        };
        skin({0x0f}, "Blue", "Maker", "ab01");
        // An empty creator: the skin is then listed by its bare name, with no brackets.
        skin({0x00, 0xaa}, "argon", "", "ab02");
        const auto bytes = fake.bytes();
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement and complete before a test links to it.
        std::ofstream(realm, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
};

// Realm and folder skins of lazer are sorted together: "argon", then the folder "blue", then "Blue
// (Maker)", since "blue" is a prefix of "blue (maker)".
TEST(CommandsSkin, RealmSkinsAreNamedWithTheirCreatorAndLeftOutForStable) {
    LUMO_REQUIRE_OSU_DATA();
    SkinRealm realm;
    SkinWorld world(realm.realm, false);
    fs::create_symlink(realm.dir.path() / "files", world.lazer / "files");
    fs::create_directories(world.lazer / "skins" / "blue");
    fs::create_directories(world.stable / "Skins" / "Old");

    const auto folders = nlohmann::json::array({info("blue", world.lazer / "skins" / "blue", "lazer"),
                                                info("Old", world.stable / "Skins" / "Old", "stable")});
    {
        // The inner block ends this app before the second one is built over the same folders.
        SkinApp app;
        auto expected = nlohmann::json::array({
            {{"name", "argon"}, {"path", "realm:skin:" + realm.argon_id}, {"source", "lazer"}},
            folders[0],
            {{"name", "Blue (Maker)"}, {"path", "realm:skin:" + realm.blue_id}, {"source", "lazer"}},
            folders[1],
        });
        EXPECT_EQ(listed(app.call("skin_list")), expected);
    }
    Settings stable_source = Settings::defaults();
    // With stable as the source only the realm skins drop out. The skins in lazer's folder stay,
    // and still come first.
    stable_source.source = "stable";
    SkinApp app(stable_source);
    EXPECT_EQ(listed(app.call("skin_list")), folders);
}

TEST(CommandsSkin, SetSkinChecksStoresAndSendsTheChoice) {
    LUMO_REQUIRE_OSU_DATA();
    LUMO_REQUIRE_PROGRAM(lumo::testing::built_program("lumo-fake-renderer").string());
    SkinRealm realm;
    SkinWorld world(realm.realm, false);
    fs::create_symlink(realm.dir.path() / "files", world.lazer / "files");
    const fs::path folder = world.stable / "Skins" / "Folder Skin";
    fs::create_directories(folder);
    touch(world.stable / "Skins" / "Packed.osk");
    const fs::path cache = world.dir.path() / "config" / "com.velthar.lumo" / "skin-cache";

    struct Case {
        std::string args;
        std::optional<std::string> stored;  // the setting after the call
        Answer reply;
        std::optional<std::string> line;  // none: no renderer was started
    };
    // Gives the path as a quoted and escaped JSON string, which is why the raw strings around it
    // carry no quotes of their own.
    const auto json = [](const fs::path& p) { return nlohmann::json(p.string()).dump(); };
    // A missing path means the same as null. For a realm skin the setting keeps the "realm:skin:"
    // id, while the renderer is sent the folder in the cache, named "Blue" without the creator.
    // The archive exists on disk and is refused all the same. The prefix is matched by case:
    // "Realm:skin:x" is treated as a path and gets the message for a path, unlike the unknown id
    // "feedbeef".
    const Case cases[] = {
        {R"({"path":null})", std::nullopt, resolved("null"), R"({"cmd":"set_skin","skin":null,"force_colours":true})"},
        {"{}", std::nullopt, resolved("null"), R"({"cmd":"set_skin","skin":null,"force_colours":true})"},
        {R"({"path":)" + json(folder) + "}", folder.string(), resolved("null"),
         R"({"cmd":"set_skin","skin":)" + json(folder) + R"(,"force_colours":true})"},
        {R"({"path":"realm:skin:)" + realm.blue_id + R"("})", "realm:skin:" + realm.blue_id, resolved("null"),
         R"({"cmd":"set_skin","skin":)" + json(cache / "Blue") + R"(,"force_colours":true})"},
        // Refused: nothing stored, nothing sent.
        {R"({"path":)" + json(world.stable / "Skins" / "Packed.osk") + "}", "before", 
         rejected("皮肤不存在:" + (world.stable / "Skins" / "Packed.osk").string()), std::nullopt},
        {R"({"path":"/no/such/skin"})", "before", rejected("皮肤不存在:/no/such/skin"), std::nullopt},
        {R"({"path":""})", "before", rejected("皮肤不存在:"), std::nullopt},
        {R"({"path":"realm:skin:feedbeef"})", "before", rejected("皮肤不可用:realm:skin:feedbeef"), std::nullopt},
        {R"({"path":"Realm:skin:x"})", "before", rejected("皮肤不存在:Realm:skin:x"), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        // Removes what the previous case saved, so a leftover file cannot pass for this case's
        // result. Removing a missing file is no error.
        fs::remove(world.settings_file());
        Settings initial = Settings::defaults();
        // A value that no accepted case stores, so an untouched setting can be told from one set
        // to null.
        initial.skin = "before";
        initial.force_skin_colours = true;
        SkinApp app(initial);
        EXPECT_EQ(app.call("set_skin", c.args), c.reply);
        EXPECT_EQ(app.skin(), c.stored);
        if (c.line) {
            EXPECT_EQ(Settings::read_file(world.settings_file()).value_or(Settings::defaults()).skin, c.stored);
            // The command is expected as the 22nd line the renderer receives, index 21, so a
            // change in what the app sends before it moves this number. ASSERT ends the whole test
            // here, before at() could throw on a short list.
            ASSERT_TRUE(app.fake.wait_received(22));
            EXPECT_EQ(app.fake.received().at(21), *c.line);
        } else {
            // A realm id is checked against a library load, which saves the playlist: the file
            // may be written, never with the refused skin.
            if (fs::exists(world.settings_file())) {
                EXPECT_EQ(Settings::read_file(world.settings_file()).value_or(Settings::defaults()).skin, "before");
            }
            EXPECT_FALSE(app.fake.running());
        }
    }
    // Left behind by the one case that chose a realm skin, so this check depends on that case
    // staying in the table.
    EXPECT_TRUE(fs::is_regular_file(cache / "Blue" / "skin.ini"));
    // The copies lie in the user's own folders, as the settings do.
    constexpr auto others = fs::perms::group_all | fs::perms::others_all;
    // Masks out the owner's bits: group and others must have no access at all, here and on the
    // folder that holds the settings.
    EXPECT_EQ(fs::status(cache).permissions() & others, fs::perms::none);
    EXPECT_EQ(fs::status(cache.parent_path()).permissions() & others, fs::perms::none);

    // No renderer can start: the choice is stored and saved all the same.
    SkinApp none(Settings::defaults(), false, world.dir.path() / "no-such-renderer");
    // The reply carries the system's text for the failed start, yet the setting and the file must
    // both hold the new choice. The last case removed the settings file and its skin was refused,
    // so the folder read back can only come from this call.
    EXPECT_EQ(none.call("set_skin", R"({"path":)" + json(folder) + "}"), rejected(std::strerror(ENOENT)));
    EXPECT_EQ(none.skin(), folder.string());
    EXPECT_EQ(Settings::read_file(world.settings_file()).value_or(Settings::defaults()).skin, folder.string());
}

} // namespace
} // namespace lumo::commands::test
