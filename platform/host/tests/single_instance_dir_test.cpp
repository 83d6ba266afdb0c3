/*
 * Checks which folder single_instance_dir_from picks when it is given an optional runtime folder
 * and a temporary folder. The first test lays one kind of entry on disk per table row, makes the
 * call, then compares the returned path and looks at the folder itself. The second spoils the
 * fallback as well and expects an error instead of a path.
 */
#include "platform/host/single_instance_dir.hpp"
#include "tools/testing/scoped_env.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <fstream>

namespace lumo::host {
namespace {

namespace fs = std::filesystem;
using lumo::testing::TempDir;

// What an existing runtime entry is: nothing, or something another user could have laid there.
enum class Entry { None, Ours0700, Open0755, Symlink, File };

TEST(HostSingleInstanceDir, UsesTheRuntimeFolderOnlyWhenItsEntryIsOursAndClosed) {
    const struct {
        const char* name;
        std::optional<std::string> runtime;  // "{}" is the test's runtime folder
        Entry entry;
        bool runtime_used;
    } cases[] = {
        {"unset", std::nullopt, Entry::None, false},
        {"empty", "", Entry::None, false},
        {"relative", "run/user", Entry::None, false},
        {"made anew", "{}", Entry::None, true},
        {"already ours", "{}", Entry::Ours0700, true},
        {"open to others", "{}", Entry::Open0755, false},
        {"a symbolic link to a closed folder", "{}", Entry::Symlink, false},
        {"a file", "{}", Entry::File, false},
    };
    for (const auto& c : cases) {
        TempDir runtime, temp;
        const fs::path entry = runtime.path() / "com.velthar.lumo";
        switch (c.entry) {
        case Entry::None: break;
        case Entry::Ours0700: ASSERT_EQ(::mkdir(entry.c_str(), 0700), 0); break;
        case Entry::Open0755:
            // mkdir's mode is cut down by the umask, so the chmod that follows is what makes the
            // folder exactly 0755 wherever the test runs.
            ASSERT_EQ(::mkdir(entry.c_str(), 0700), 0);
            ASSERT_EQ(::chmod(entry.c_str(), 0755), 0);
            break;
        case Entry::Symlink:
            // The link's target is itself a 0700 folder of ours, so a check that followed the link
            // would accept it; only looking at the entry itself tells the two apart.
            ASSERT_EQ(::mkdir((runtime.path() / "elsewhere").c_str(), 0700), 0);
            fs::create_directory_symlink(runtime.path() / "elsewhere", entry);
            break;
        case Entry::File: std::ofstream(entry) << "x"; break;
        }
        std::optional<std::string> value = c.runtime;
        // The string_view passed below points into value, so value has to stay alive and unchanged
        // until the call returns.
        if (value && *value == "{}") value = runtime.path().string();
        const auto dir = single_instance_dir_from(value ? std::optional<std::string_view>(*value) : std::nullopt, temp.path());
        ASSERT_TRUE(dir) << c.name << ": " << dir.error().message();
        // A row with runtime_used false expects the per-user fallback: for uid 1000 that is
        // "lumo-1000" in the temporary folder.
        const fs::path expected = c.runtime_used ? entry : temp.path() / fmt::format("lumo-{}", ::getuid());
        EXPECT_EQ(*dir, expected) << c.name;
        struct stat st {};
        // lstat does not follow links, so a returned symbolic link would fail the directory check
        // below.
        ASSERT_EQ(::lstat(dir->c_str(), &st), 0) << c.name;
        EXPECT_TRUE(S_ISDIR(st.st_mode)) << c.name;
        EXPECT_EQ(st.st_mode & 0777, 0700u) << c.name;
    }
}

TEST(HostSingleInstanceDir, FailsWhenNeitherFolderIsSafe) {
    TempDir temp;
    ASSERT_EQ(::mkdir((temp.path() / fmt::format("lumo-{}", ::getuid())).c_str(), 0777), 0);
    // Under a umask of 022 the mkdir above yields only 0755; the chmod opens the folder to
    // everyone whatever the umask is.
    ASSERT_EQ(::chmod((temp.path() / fmt::format("lumo-{}", ::getuid())).c_str(), 0777), 0);
    EXPECT_FALSE(single_instance_dir_from(std::nullopt, temp.path()));
}

} // namespace
} // namespace lumo::host
