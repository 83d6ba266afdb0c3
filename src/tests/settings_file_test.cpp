/*
 * Checks how Settings are kept on disk: saving and loading, what happens to a file that cannot be
 * read, and who may access it. For each test the fixture points XDG_CONFIG_HOME at a temporary
 * folder, so load and save without a path work there, and the tests look at the files directly.
 * load falls back to defaults and moves a refused file aside, while read_file only reports the
 * error.
 */
#include "src/settings/settings.hpp"

#include "platform/sys/file.hpp"
#include "src/tests/file_support.hpp"
#include "tools/testing/fixtures.hpp"
#include "tools/testing/scoped_env.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using lumo::Settings;
using lumo::testing::ScopedEnv;
using lumo::testing::TempDir;
using lumo::testing::write_file;
using lumo::testing::file_names;

// Members are initialised in the order they are declared, so root must stay first: the other three
// use its path. They are destroyed in reverse, so the variable's guard goes before the folder it
// names.
class SettingsFile : public ::testing::Test {
protected:
    TempDir root;
    ScopedEnv xdg{"XDG_CONFIG_HOME", root.path().string()};
    // This and file are just paths. Nothing is created here, which lets the first test check that
    // loading makes no folder.
    fs::path folder = root.path() / "com.velthar.lumo";
    fs::path file = folder / "settings.json";
};

TEST_F(SettingsFile, NoFileGivesDefaultsAndCreatesNothing) {
    EXPECT_EQ(Settings::load(), Settings::defaults());
    EXPECT_FALSE(fs::exists(folder));
}

TEST_F(SettingsFile, SaveThenLoadRoundTrips) {
    Settings s = Settings::defaults();
    s.volume = 0.25f;
    s.skin = "Skins/「桜」";
    // The second entry has no value in its optional field, empty strings and zeros, so these must
    // survive the trip too.
    s.playlist = {{"1", "a", 8, "t", "a", 1000.0}, {"2", std::nullopt, 0, "", "", 0.0}};
    s.playlist_pos = 1;
    s.save();
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(lumo::sys::read_file(file).value(), s.to_pretty());
    // The folder holds nothing else after a save, so no temporary file may stay behind.
    EXPECT_EQ(file_names(folder), std::vector<std::string>{"settings.json"});
    EXPECT_EQ(Settings::load(), s);

    // playlist_pos is still 1 although the list is now empty; load must give it back as stored.
    s.playlist.clear();
    s.save();
    EXPECT_EQ(Settings::load(), s);
    EXPECT_EQ(file_names(folder), std::vector<std::string>{"settings.json"});
}

TEST_F(SettingsFile, LoadAppliesTheRenderModeRule) {
    struct Case {
        const char* stored;
        const char* loaded;
    };
    // "fs_sleep" must pass unchanged, which shows that the rule does not turn every mode into
    // "always".
    for (const Case c : {Case{"Always", "always"}, Case{"fullscreen", "always"}, Case{"fs_sleep", "fs_sleep"}}) {
        Settings s;
        s.render_mode = c.stored;
        s.save();
        EXPECT_EQ(Settings::load().render_mode, c.loaded) << c.stored;
        // The file keeps what it had until the next save.
        EXPECT_NE(lumo::sys::read_file(file).value().find(c.stored), std::string::npos);
    }
}

// A refused file is the user's settings and playlist: it is kept beside, not lost to the next save.
TEST_F(SettingsFile, ARefusedFileIsKeptAside) {
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"empty", ""},
        {"byte-order mark", "\xEF\xBB\xBF{\"fail\":false,\"speed\":1,\"autostart\":false,\"gameplay_hidden\":false}"},
        {"an entry without set_id", R"({"fail":false,"speed":1,"autostart":false,"gameplay_hidden":false,"playlist":[{}]})"},
        {"not UTF-8", "{\"fail\":\xFF}"},
    };
    // Each round loads a refused file, then saves and loads new settings, and checks that the copy
    // set aside still has its exact bytes.
    for (const auto& c : cases) {
        write_file(file, c.text);
        std::optional<fs::path> kept;
        EXPECT_EQ(Settings::load(&kept), Settings::defaults()) << c.name;
        EXPECT_EQ(kept, folder / "settings.json.bad") << c.name;
        EXPECT_FALSE(fs::exists(file)) << c.name;
        EXPECT_EQ(lumo::sys::read_file(folder / "settings.json.bad").value(), c.text) << c.name;

        Settings changed;
        changed.hud = true;
        changed.save();
        std::optional<fs::path> none;
        EXPECT_EQ(Settings::load(&none), changed) << c.name;
        // The optional stays empty after a successful load, so a caller can tell from it whether a
        // file was set aside.
        EXPECT_EQ(none, std::nullopt) << c.name;
        EXPECT_EQ(lumo::sys::read_file(folder / "settings.json.bad").value(), c.text) << c.name;
        // The .bad file stays, so from the second row on the loop also checks that a newly refused
        // file replaces the older copy.
        fs::remove(file);
    }
}

TEST_F(SettingsFile, ReadFileReportsWhyAndTouchesNothing) {
    write_file(file, R"({"fail":false})");
    const auto s = Settings::read_file(file);
    ASSERT_FALSE(s.has_value());
    EXPECT_EQ(s.error().root(), "missing key \"speed\"");
    EXPECT_TRUE(fs::exists(file));
    EXPECT_FALSE(fs::exists(folder / "settings.json.bad"));
    EXPECT_FALSE(Settings::read_file(folder / "missing.json").has_value());
}

// The settings name the user's folders and hold the playlist: nobody else may read them.
TEST_F(SettingsFile, TheFolderAndTheFileAreTheUsersAlone) {
    // With this umask, default modes would come out as 0755 and 0644, so 0700 and 0600 must come
    // from save itself. The umask belongs to the whole process, so the old one is kept and put
    // back at the end.
    const mode_t old_umask = ::umask(022);
    const auto mode_of = [](const fs::path& path) {
        struct stat st {};
        EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
        // The mask drops the file type bits and keeps the permission and special bits.
        return st.st_mode & 07777;
    };
    ASSERT_TRUE(Settings::defaults().save().has_value());
    EXPECT_EQ(mode_of(folder), 0700u);
    EXPECT_EQ(mode_of(file), 0600u);
    // A folder an earlier version left open to others is closed at the next save.
    fs::permissions(folder, fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec,
                    fs::perm_options::add);
    ASSERT_TRUE(Settings::defaults().save().has_value());
    EXPECT_EQ(mode_of(folder), 0700u);
    ::umask(old_umask);
}

TEST_F(SettingsFile, SaveCreatesMissingParentFolders) {
    Settings s;
    s.fps = 60;
    // Neither "a" nor "b" exists yet, and the same path is used for saving and loading.
    const fs::path deep = root.path() / "a" / "b";
    s.save_to(deep);
    EXPECT_EQ(Settings::load_from(deep).fps, 60u);
}

} // namespace
