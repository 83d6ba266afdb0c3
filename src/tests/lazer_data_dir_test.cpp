#include "src/lazer/data_dir.hpp"

#include "src/tests/file_support.hpp"
#include "tools/testing/fixtures.hpp"
#include "tools/testing/scoped_env.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <stdexcept>
#include <utility>

namespace {

namespace fs = std::filesystem;
using lumo::testing::ScopedEnv;
using lumo::testing::TempDir;
using lumo::testing::write_file;
namespace lazer = lumo::lazer;

void make_realm(const fs::path& folder) { write_file(folder / "client.realm", "realm"); }

fs::path real_lazer_realm() { return lumo::testing::fixture("mezleca-osu-stuff/data/lazer/client.realm"); }

// A copy of the real client.realm that osu!lazer wrote, where an install keeps it.
void copy_real_realm_into(const fs::path& folder) {
    fs::create_directories(folder);
    fs::copy_file(real_lazer_realm(), folder / "client.realm");
}

constexpr const char* lazer_flatpak_data = "home/.var/app/sh.ppy.osu/data/osu";

TEST(LazerStorageIni, LineRule) {
    struct Case {
        std::string line;
        std::optional<std::string> value;
    };
    const std::vector<Case> cases = {
        {"FullPath = D:\\osu-data", "D:\\osu-data"},
        {"FullPath=/srv/osu", "/srv/osu"},
        {"FullPath = D:\\a=b", "D:\\a"},
        {"FullPathX = /x", "/x"},
        {"FullPath =", std::nullopt},
        {"FullPath =   \t", std::nullopt},
        {"FullPath /no/equals", std::nullopt},
        {"fullpath = /x", std::nullopt},
        {" FullPath = /x", std::nullopt},
        {"FullPath = \u3000/x y\u00a0", "/x y"},
        {"FullPath = /bad\xff", std::nullopt},
        {"Full", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(lazer::storage_ini_value(c.line), c.value) << c.line;
}

TEST(LazerStorageIni, Files) {
    TempDir dir;
    const auto ini = dir.path() / "storage.ini";
    struct Case {
        const char* what;
        std::string text;
        std::optional<fs::path> folder;
    };
    const std::vector<Case> cases = {
        {"one line", "FullPath = D:\\osu-data\r\n", fs::path("D:\\osu-data")},
        {"empty first value", "FullPath =\nFullPath = /second\n", fs::path("/second")},
        {"lower case and indented keys", "fullpath = /a\n  FullPath = /b\nFullPath=/c", fs::path("/c")},
        {"non-UTF-8 line skipped", "FullPath = /\xff\xfe\nFullPath = /good\n", fs::path("/good")},
        {"final line without newline", "x\nFullPath = /last", fs::path("/last")},
        {"long line across buffers", std::string(20000, 'x') + "\nFullPath = /after\n", fs::path("/after")},
        {"no usable line", "Other = 1\n", std::nullopt},
        {"empty file", "", std::nullopt},
    };
    for (const auto& c : cases) {
        write_file(ini, c.text);
        EXPECT_EQ(lazer::read_storage_ini(ini), c.folder) << c.what;
    }

    write_file(ini, "FullPath = /x\n" + std::string((1u << 20), '#'));
    EXPECT_EQ(lazer::read_storage_ini(ini), std::nullopt) << "over 1 MiB";
    fs::remove(ini);
    EXPECT_EQ(lazer::read_storage_ini(ini), std::nullopt) << "missing";
    fs::create_directories(ini);
    EXPECT_EQ(lazer::read_storage_ini(ini), std::nullopt) << "a folder";
    fs::remove(ini);
    ASSERT_EQ(::mkfifo(ini.c_str(), 0600), 0);
    EXPECT_EQ(lazer::read_storage_ini(ini), std::nullopt) << "a FIFO is not read (it would block)";
}

class LazerDataDir : public ::testing::Test {
protected:
    TempDir root;
    fs::path data = root.path() / "data";
    fs::path osu = data / "osu";
    ScopedEnv xdg{"XDG_DATA_HOME", data.string()};
    ScopedEnv home{"HOME", (root.path() / "home").string()};
    ~LazerDataDir() override { (void)lazer::set_manual_dir(std::nullopt); }
};

TEST_F(LazerDataDir, DefaultFolderAndRedirects) {
    EXPECT_EQ(lazer::find_data_dir(), std::nullopt);
    EXPECT_EQ(lazer::realm_path(), std::nullopt);
    make_realm(osu);
    EXPECT_EQ(lazer::find_data_dir(), osu);
    EXPECT_EQ(lazer::realm_path(), osu / "client.realm");

    const auto moved = root.path() / "osu-data";
    write_file(osu / "storage.ini", "FullPath = " + moved.string() + "\n");
    EXPECT_EQ(lazer::find_data_dir(), std::nullopt) << "a redirect without client.realm, even with the default's";
    make_realm(moved);
    EXPECT_EQ(lazer::find_data_dir(), moved);
    EXPECT_EQ(lazer::realm_path(), moved / "client.realm");

    // Applied once: the redirected folder's own storage.ini is not followed.
    const auto further = root.path() / "further";
    make_realm(further);
    write_file(moved / "storage.ini", "FullPath = " + further.string() + "\n");
    EXPECT_EQ(lazer::find_data_dir(), moved);

    fs::remove(moved / "client.realm");
    fs::create_directories(moved / "client.realm");
    EXPECT_EQ(lazer::find_data_dir(), std::nullopt) << "client.realm as a directory";

    fs::remove_all(moved / "client.realm");
    fs::create_symlink(further / "client.realm", moved / "client.realm");
    EXPECT_EQ(lazer::find_data_dir(), moved) << "a link to a regular file counts";
}

TEST_F(LazerDataDir, XdgDataHomeFallsBackToHome) {
    const auto home_osu = root.path() / "home/.local/share/osu";
    make_realm(home_osu);
    for (const std::optional<std::string>& value : {std::optional<std::string>(), std::optional<std::string>(""),
                                                   std::optional<std::string>("relative/data")}) {
        ScopedEnv unset{"XDG_DATA_HOME", value};
        EXPECT_EQ(lazer::find_data_dir(), home_osu) << value.value_or("(unset)");
    }
}

TEST_F(LazerDataDir, ManualFolderSetFailedCleared) {
    make_realm(osu);
    const auto chosen = root.path() / "chosen";
    const auto target = root.path() / "target";
    make_realm(target);
    write_file(chosen / "storage.ini", "FullPath = " + target.string() + "\n");

    ASSERT_TRUE(lazer::set_manual_dir(chosen));
    EXPECT_EQ(lazer::manual_dir(), chosen) << "stored as passed in";
    EXPECT_EQ(lazer::find_data_dir(), target);

    const auto empty = root.path() / "empty";
    fs::create_directories(empty);
    const auto failed = lazer::set_manual_dir(empty);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().root(), "解析后的目录中没有 client.realm:" + empty.string());
    EXPECT_EQ(lazer::manual_dir(), std::nullopt) << "a failed set leaves the folder unset";
    EXPECT_EQ(lazer::find_data_dir(), osu);

    // The error names the folder after the redirect.
    write_file(empty / "storage.ini", "FullPath = /nowhere/at/all\n");
    EXPECT_EQ(lazer::set_manual_dir(empty).error().root(), "解析后的目录中没有 client.realm:/nowhere/at/all");

    ASSERT_TRUE(lazer::set_manual_dir(target));
    EXPECT_EQ(lazer::manual_dir(), target);
    EXPECT_TRUE(lazer::set_manual_dir(std::nullopt));
    EXPECT_EQ(lazer::manual_dir(), std::nullopt);
}

TEST_F(LazerDataDir, BrokenLock) {
    make_realm(osu);
    const auto chosen = root.path() / "chosen";
    make_realm(chosen);
    lazer::detail::ManualSlot slot;
    ASSERT_TRUE(lazer::detail::set_manual_dir(slot, chosen));
    EXPECT_EQ(lazer::detail::manual_dir(slot), chosen);

    // A holder that fails while holding the lock.
    EXPECT_THROW(
        {
            auto access = slot.lock();
            throw std::runtime_error("test hook");
        },
        std::runtime_error);

    EXPECT_EQ(lazer::detail::manual_dir(slot), std::nullopt);
    const auto refused = lazer::detail::set_manual_dir(slot, std::nullopt);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().root(), "配置锁中毒");
    EXPECT_EQ(slot.lock().value(), chosen) << "a refused set changes nothing";
    EXPECT_EQ(lazer::detail::find_data_dir(lazer::detail::manual_dir(slot)), osu) << "falls back to the default";
}

TEST(LazerDataDirInstalls, CandidatesInOrder) {
    TempDir root;
    ScopedEnv xdg{"XDG_DATA_HOME", (root.path() / "data").string()};
    ScopedEnv home{"HOME", (root.path() / "home").string()};
    EXPECT_EQ(lazer::data_dir_candidates(),
              (std::vector<fs::path>{root.path() / "data/osu", root.path() / lazer_flatpak_data}));
    ScopedEnv no_home{"HOME", std::nullopt};
    EXPECT_EQ(lazer::data_dir_candidates(), std::vector<fs::path>{root.path() / "data/osu"})
        << "without a home folder there is no Flatpak data home";
}

// Each case lays out a fresh home as the installs do, with copies of the real client.realm.
TEST(LazerDataDirInstalls, LayoutsTable) {
    LUMO_REQUIRE_FIXTURE(real_lazer_realm());
    ASSERT_TRUE(lazer::set_manual_dir(std::nullopt));
    const std::string data_osu = "data/osu";
    const std::string flatpak = lazer_flatpak_data;
    struct Case {
        const char* what;
        std::vector<std::string> realms;  // folders given a copy of client.realm
        // storage.ini files: the folder, and its FullPath ("ROOT/" is the temporary root, "REL/"
        // the same folder relative to the working directory).
        std::vector<std::pair<std::string, std::string>> inis;
        std::optional<std::string> found;
    };
    const std::vector<Case> cases = {
        {"nothing installed", {}, {}, std::nullopt},
        {"the Flatpak build", {flatpak}, {}, flatpak},
        {"the Flatpak build moved by its storage.ini", {"moved"}, {{flatpak, "ROOT/moved"}}, "moved"},
        {"the Flatpak redirect is applied once", {"moved", "further"},
         {{flatpak, "ROOT/moved"}, {"moved", "ROOT/further"}}, "moved"},
        {"the Flatpak build redirected to a folder without client.realm", {flatpak}, {{flatpak, "ROOT/nowhere"}},
         std::nullopt},
        {"a relative FullPath is not followed", {flatpak, "moved"}, {{flatpak, "REL/moved"}}, std::nullopt},
        {"the data home wins over the Flatpak build", {data_osu, flatpak}, {}, data_osu},
        {"the data home's redirect wins over the Flatpak build", {"moved", flatpak}, {{data_osu, "ROOT/moved"}},
         "moved"},
        {"a data home that does not count falls through to the Flatpak build", {data_osu, flatpak},
         {{data_osu, "ROOT/nowhere"}}, flatpak},
    };
    for (const auto& c : cases) {
        TempDir root;
        ScopedEnv xdg{"XDG_DATA_HOME", (root.path() / "data").string()};
        ScopedEnv home{"HOME", (root.path() / "home").string()};
        for (const auto& folder : c.realms) copy_real_realm_into(root.path() / folder);
        for (const auto& [folder, value] : c.inis) {
            std::string full_path = value;
            if (value.starts_with("ROOT/")) full_path = (root.path() / value.substr(5)).string();
            if (value.starts_with("REL/")) full_path = fs::relative(root.path() / value.substr(4)).string();
            write_file(root.path() / folder / "storage.ini", "FullPath = " + full_path + "\n");
        }
        std::optional<fs::path> expected;
        if (c.found) expected = root.path() / *c.found;
        EXPECT_EQ(lazer::find_data_dir(), expected) << c.what;
    }
}

TEST(LazerDataDirInstalls, FlatpakFolderWithoutARealmFileDoesNotCount) {
    TempDir root;
    ScopedEnv xdg{"XDG_DATA_HOME", (root.path() / "data").string()};
    ScopedEnv home{"HOME", (root.path() / "home").string()};
    ASSERT_TRUE(lazer::set_manual_dir(std::nullopt));
    const auto flatpak = root.path() / lazer_flatpak_data;
    fs::create_directories(flatpak / "files");
    EXPECT_EQ(lazer::find_data_dir(), std::nullopt) << "a file store alone";
    fs::create_directories(flatpak / "client.realm");
    EXPECT_EQ(lazer::find_data_dir(), std::nullopt) << "client.realm as a directory";
}

TEST(LazerDataDirInstalls, ManualFolderStaysAlone) {
    LUMO_REQUIRE_FIXTURE(real_lazer_realm());
    TempDir root;
    ScopedEnv xdg{"XDG_DATA_HOME", (root.path() / "data").string()};
    ScopedEnv home{"HOME", (root.path() / "home").string()};
    copy_real_realm_into(root.path() / lazer_flatpak_data);
    const auto chosen = root.path() / "chosen";
    copy_real_realm_into(chosen);
    ASSERT_TRUE(lazer::set_manual_dir(chosen));
    EXPECT_EQ(lazer::find_data_dir(), chosen);
    fs::remove(chosen / "client.realm");
    EXPECT_EQ(lazer::find_data_dir(), std::nullopt) << "the Flatpak build is not tried while a folder is chosen";
    ASSERT_TRUE(lazer::set_manual_dir(std::nullopt));
    EXPECT_EQ(lazer::find_data_dir(), root.path() / lazer_flatpak_data);
}

} // namespace
