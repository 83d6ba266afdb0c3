#include "src/stable/install_dir.hpp"

#include "src/stable/manual_dir.hpp"
#include "src/tests/file_support.hpp"
#include "tools/testing/fixtures.hpp"
#include "tools/testing/scoped_env.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

namespace fs = std::filesystem;
namespace stable = lumo::stable;
using lumo::testing::ScopedEnv;
using lumo::testing::TempDir;
using lumo::testing::write_file;

fs::path real_stable_osu_db() { return lumo::testing::fixture("mezleca-osu-stuff/data/osu/osu!.db"); }

// A copy of the real osu!.db that osu!stable wrote, where an install keeps it.
void copy_real_osu_db_into(const fs::path& folder) {
    fs::create_directories(folder);
    fs::copy_file(real_stable_osu_db(), folder / "osu!.db");
}

// The layouts of the Linux installers, relative to a temporary root holding home/ and data/.
constexpr const char* winello_prefix = "data/wineprefixes/osu-wineprefix";
constexpr const char* winello_game = "data/osu-wine";
constexpr const char* osu_wine_prefix = "home/.local/share/osu-wine/WINE.win32";
constexpr const char* osu_wine_game = "home/.local/share/osu-wine/OSU";

TEST(StableInstallDir, RegistryValue) {
    struct Case {
        const char* what;
        std::string text;
        std::optional<std::string> value;
    };
    const std::vector<Case> cases = {
        {"the key with its time", "WINE REGISTRY Version 2\r\n\r\n[Software\\\\osu!] 1700000000\r\n#time=1d\r\n"
                                  "\"path\"=\"C:\\\\Games\\\\osu!\"\r\n",
         "C:\\Games\\osu!"},
        {"a quote escaped", "[Software\\\\osu!]\n\"path\"=\"D:\\\\a \\\"b\\\"\"\n", "D:\\a \"b\""},
        {"the value of another key", "[Software\\\\other]\n\"path\"=\"C:\\\\x\"\n[Software\\\\osu!]\n", std::nullopt},
        {"a key below it", "[Software\\\\osu!\\\\sub]\n\"path\"=\"C:\\\\x\"\n", std::nullopt},
        {"an unterminated text", "[Software\\\\osu!]\n\"path\"=\"C:\\\\x\n", std::nullopt},
        {"a number", "[Software\\\\osu!]\n\"path\"=dword:00000001\n", std::nullopt},
        {"no key", "", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(stable::registry_osu_path(c.text), c.value) << c.what;
}

TEST(StableInstallDir, WindowsPathsInAPrefix) {
    const fs::path prefix = "/p";
    struct Case {
        const char* windows;
        std::optional<fs::path> path;
    };
    for (const auto& c : std::vector<Case>{{"C:\\Games\\osu!", fs::path("/p/dosdevices/c:/Games/osu!")},
                                           {"z:/home/u/osu!\\", fs::path("/p/dosdevices/z:/home/u/osu!")},
                                           {"D:", fs::path("/p/dosdevices/d:")},
                                           {"\\\\server\\share", std::nullopt},
                                           {"osu!", std::nullopt},
                                           {"", std::nullopt}})
        EXPECT_EQ(stable::prefix_path(prefix, c.windows), c.path) << c.windows;
}

TEST(StableInstallDir, CandidatesInOrderFirstHoldingOsuDbWins) {
    TempDir dir;
    const auto home = dir.path() / "home";
    const auto other = dir.path() / "other-prefix";
    ScopedEnv home_env{"HOME", home.string()};
    ScopedEnv prefix_env{"WINEPREFIX", other.string()};
    ScopedEnv user_env{"USER", "player"};
    ScopedEnv data_env{"XDG_DATA_HOME", (dir.path() / "data").string()};
    ASSERT_TRUE(stable::set_manual_dir(std::nullopt));
    const auto wine = home / ".wine";
    write_file(wine / "user.reg", "[Software\\\\osu!] 1\n\"path\"=\"E:\\\\osu!\"\n");

    // The two installers' prefixes (25 each) and game folders come after these two prefixes.
    const auto candidates = stable::install_candidates();
    ASSERT_EQ(candidates.size(), 25u + 26u + 2 * (25u + 1u));
    EXPECT_EQ(candidates[0], other / "drive_c/users/player/AppData/Local/osu!");
    EXPECT_EQ(candidates[1], other / "dosdevices/c:/osu!");
    EXPECT_EQ(candidates[24], other / "dosdevices/z:/osu!");
    EXPECT_EQ(candidates[25], wine / "dosdevices/e:/osu!");
    EXPECT_EQ(candidates[26], wine / "drive_c/users/player/AppData/Local/osu!");

    EXPECT_EQ(stable::find_install_dir(), std::nullopt);
    write_file(wine / "dosdevices/d:/osu!/osu!.db", "db");
    EXPECT_EQ(stable::find_install_dir(), wine / "dosdevices/d:/osu!");
    write_file(wine / "dosdevices/e:/osu!/osu!.db", "db");
    EXPECT_EQ(stable::find_install_dir(), wine / "dosdevices/e:/osu!") << "the registry value comes first";
    write_file(other / "dosdevices/z:/osu!/osu!.db", "db");
    EXPECT_EQ(stable::find_install_dir(), other / "dosdevices/z:/osu!") << "$WINEPREFIX comes first";

    // A manual folder is the only candidate.
    const auto chosen = dir.path() / "chosen";
    write_file(chosen / "osu!.db", "db");
    ASSERT_TRUE(stable::set_manual_dir(chosen));
    EXPECT_EQ(stable::find_install_dir(), chosen);
    fs::remove(chosen / "osu!.db");
    EXPECT_EQ(stable::find_install_dir(), std::nullopt);
    ASSERT_TRUE(stable::set_manual_dir(std::nullopt));
}

TEST(StableInstallDir, InstallerPlacesInOrderEachPrefixOnce) {
    TempDir dir;
    const auto root = dir.path();
    ScopedEnv home_env{"HOME", (root / "home").string()};
    ScopedEnv data_env{"XDG_DATA_HOME", (root / "data").string()};
    ScopedEnv prefix_env{"WINEPREFIX", std::nullopt};
    ScopedEnv user_env{"USER", "player"};

    const auto candidates = stable::install_candidates();
    ASSERT_EQ(candidates.size(), 25u + 2 * (25u + 1u));
    EXPECT_EQ(candidates[0], root / "home/.wine/drive_c/users/player/AppData/Local/osu!");
    EXPECT_EQ(candidates[25], root / winello_prefix / "drive_c/users/player/AppData/Local/osu!");
    EXPECT_EQ(candidates[49], root / winello_prefix / "dosdevices/z:/osu!");
    EXPECT_EQ(candidates[50], root / winello_game);
    EXPECT_EQ(candidates[51], root / osu_wine_prefix / "drive_c/users/player/AppData/Local/osu!");
    EXPECT_EQ(candidates[76], root / osu_wine_game);

    // $WINEPREFIX naming osu-winello's prefix moves it first, and it is not searched again.
    ScopedEnv same_prefix{"WINEPREFIX", (root / winello_prefix).string()};
    const auto moved = stable::install_candidates();
    ASSERT_EQ(moved.size(), candidates.size());
    EXPECT_EQ(moved[0], root / winello_prefix / "drive_c/users/player/AppData/Local/osu!");
    EXPECT_EQ(moved[25], root / "home/.wine/drive_c/users/player/AppData/Local/osu!");
    EXPECT_EQ(moved[50], root / winello_game) << "the game folder keeps its place";
    EXPECT_EQ(std::count(moved.begin(), moved.end(), root / winello_prefix / "dosdevices/c:/osu!"), 1);
}

// Each case lays out a fresh home as an installer does, with copies of the real osu!.db.
TEST(StableInstallDir, InstallerLayoutsTable) {
    LUMO_REQUIRE_FIXTURE(real_stable_osu_db());
    ASSERT_TRUE(stable::set_manual_dir(std::nullopt));
    const std::string winello(winello_prefix);
    const std::string osu_wine(osu_wine_prefix);
    struct Case {
        const char* what;
        std::vector<std::string> dbs;  // folders given a copy of osu!.db
        std::optional<std::string> registry;  // the osu-winello prefix's "path" value, escaped as in user.reg
        std::optional<std::string> xdg_data_home;  // relative to the root; unset when empty
        std::optional<std::string> found;
    };
    const std::vector<Case> cases = {
        {"nothing installed", {}, {}, "data", std::nullopt},
        {"osu-winello's game folder", {winello_game}, {}, "data", winello_game},
        {"osu-winello's prefix: the registry value", {winello + "/dosdevices/d:/Games/osu!"}, R"(D:\\Games\\osu!)",
         "data", winello + "/dosdevices/d:/Games/osu!"},
        {"osu-winello's prefix: the local application data folder",
         {winello + "/drive_c/users/player/AppData/Local/osu!"}, {}, "data",
         winello + "/drive_c/users/player/AppData/Local/osu!"},
        {"osu-winello's prefix: a drive root", {winello + "/dosdevices/d:/osu!"}, {}, "data",
         winello + "/dosdevices/d:/osu!"},
        {"osu-winello without XDG_DATA_HOME lives under ~/.local/share", {"home/.local/share/osu-wine"}, {},
         std::nullopt, "home/.local/share/osu-wine"},
        {"the osu-wine script's game folder, whatever XDG_DATA_HOME says", {osu_wine_game}, {}, "data",
         osu_wine_game},
        {"the osu-wine script's prefix", {osu_wine + "/dosdevices/c:/osu!"}, {}, "data",
         osu_wine + "/dosdevices/c:/osu!"},
        {"~/.wine comes before the installers", {"home/.wine/dosdevices/c:/osu!", winello_game}, {}, "data",
         "home/.wine/dosdevices/c:/osu!"},
        {"osu-winello's prefix comes before its game folder", {winello + "/dosdevices/c:/osu!", winello_game}, {},
         "data", winello + "/dosdevices/c:/osu!"},
        {"osu-winello comes before the osu-wine script", {osu_wine + "/dosdevices/c:/osu!", winello_game}, {},
         "data", winello_game},
        {"the osu-wine script's prefix comes before its game folder",
         {osu_wine_game, osu_wine + "/drive_c/users/player/AppData/Local/osu!"}, {}, "data",
         osu_wine + "/drive_c/users/player/AppData/Local/osu!"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const auto root = dir.path();
        ScopedEnv home_env{"HOME", (root / "home").string()};
        ScopedEnv prefix_env{"WINEPREFIX", std::nullopt};
        ScopedEnv user_env{"USER", "player"};
        std::optional<std::string> data_home;
        if (c.xdg_data_home) data_home = (root / *c.xdg_data_home).string();
        ScopedEnv data_env{"XDG_DATA_HOME", data_home};
        for (const auto& folder : c.dbs) copy_real_osu_db_into(root / folder);
        if (c.registry)
            write_file(root / winello / "user.reg", "[Software\\\\osu!] 1\n\"path\"=\"" + *c.registry + "\"\n");
        std::optional<fs::path> expected;
        if (c.found) expected = root / *c.found;
        EXPECT_EQ(stable::find_install_dir(), expected) << c.what;
    }
}

TEST(StableInstallDir, InstallerFolderWithoutOsuDbDoesNotCount) {
    TempDir dir;
    const auto root = dir.path();
    ScopedEnv home_env{"HOME", (root / "home").string()};
    ScopedEnv data_env{"XDG_DATA_HOME", (root / "data").string()};
    ScopedEnv prefix_env{"WINEPREFIX", std::nullopt};
    ASSERT_TRUE(stable::set_manual_dir(std::nullopt));
    for (const char* game : {winello_game, osu_wine_game}) {
        fs::create_directories(root / game / "Songs");
        write_file(root / game / "osu!.exe", "exe");
        fs::create_directories(root / game / "osu!.db");
    }
    EXPECT_EQ(stable::find_install_dir(), std::nullopt) << "game folders with osu!.db as a directory";
}

TEST(StableInstallDir, ManualFolderStaysAloneOverInstallerFolders) {
    LUMO_REQUIRE_FIXTURE(real_stable_osu_db());
    TempDir dir;
    const auto root = dir.path();
    ScopedEnv home_env{"HOME", (root / "home").string()};
    ScopedEnv data_env{"XDG_DATA_HOME", (root / "data").string()};
    ScopedEnv prefix_env{"WINEPREFIX", std::nullopt};
    copy_real_osu_db_into(root / winello_game);
    const auto chosen = root / "chosen";
    copy_real_osu_db_into(chosen);
    ASSERT_TRUE(stable::set_manual_dir(chosen));
    EXPECT_EQ(stable::find_install_dir(), chosen);
    fs::remove(chosen / "osu!.db");
    EXPECT_EQ(stable::find_install_dir(), std::nullopt) << "osu-winello's folder is not tried while one is chosen";
    ASSERT_TRUE(stable::set_manual_dir(std::nullopt));
    EXPECT_EQ(stable::find_install_dir(), root / winello_game);
}

} // namespace
