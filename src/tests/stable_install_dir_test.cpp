#include "src/stable/install_dir.hpp"

#include "src/stable/manual_dir.hpp"
#include "src/tests/file_support.hpp"
#include "tools/testing/scoped_env.hpp"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
namespace stable = lumo::stable;
using lumo::testing::ScopedEnv;
using lumo::testing::TempDir;
using lumo::testing::write_file;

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
    ASSERT_TRUE(stable::set_manual_dir(std::nullopt));
    const auto wine = home / ".wine";
    write_file(wine / "user.reg", "[Software\\\\osu!] 1\n\"path\"=\"E:\\\\osu!\"\n");

    const auto candidates = stable::install_candidates();
    ASSERT_EQ(candidates.size(), 25u + 26u);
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

} // namespace
