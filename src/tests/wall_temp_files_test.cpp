// The private temporary folder and the clean-up of tempo files left by earlier renderers.

#include "platform/sys/private_temp.hpp"
#include "src/wall/stale_tempo_files.hpp"
#include "tools/testing/scoped_env.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

namespace lumo::wall {
namespace {

using lumo::testing::TempDir;
using lumo::testing::file_names;

void touch(const std::filesystem::path& path) { std::ofstream(path) << "x"; }

// The expected list keeps only three names: lumo-bgm, which has no dash after the stem,
// lumo-bgm-77-1.wav, whose pid is alive, and other.wav. The prefixed files with no readable pid,
// with dead pid 88 or with the caller's own pid all have to go.
TEST(StaleTempoFiles, RemovesOurOldFilesAndKeepsThoseOfLiveRenderers) {
    TempDir dir;
    const pid_t own = ::getpid();
    // The name with the byte 0xff is not valid UTF-8, so the clean-up has to cope with file names
    // that are not text.
    for (const auto& name : std::vector<std::string>{
             "lumo-bgm-3.wav", "lumo-bgm", "lumo-bgm-", "lumo-bgm-77-1.wav", "lumo-bgm-88-2.wav",
             "lumo-bgm-" + std::to_string(own) + "-1.wav", "lumo-bgm-x-1.wav", "other.wav", "lumo-bgm-\xff.wav"}) {
        touch(dir.path() / name);
    }
    std::filesystem::create_directory(dir.path() / "lumo-bgm-dir");
    // The predicate makes 77 the one live pid, so the outcome does not depend on which processes
    // the machine happens to run.
    remove_stale_tempo_files(dir.path(), own, [](pid_t pid) { return pid == 77; });
    EXPECT_EQ(file_names(dir.path()), (std::vector<std::string>{"lumo-bgm", "lumo-bgm-77-1.wav", "other.wav"}));
}

TEST(StaleTempoFiles, ALiveProcessIsOneThatExists) {
    EXPECT_TRUE(process_alive(::getpid()));
    EXPECT_TRUE(process_alive(1));  // not ours to signal, still alive
    // To kill(), pid 0 means the caller's own process group, so a bare probe with it would
    // succeed; it must still count as not alive.
    EXPECT_FALSE(process_alive(0));
    EXPECT_FALSE(process_alive(4194304 + 1));  // above Linux's largest pid
}

TEST(PrivateTemp, IsCreatedOursAndClosedToOthers) {
    TempDir base;
    auto dir = sys::private_temp_dir_in(base.path());
    ASSERT_TRUE(dir.has_value()) << dir.error().message();
    EXPECT_EQ(*dir, base.path() / ("lumo-" + std::to_string(::getuid())));
    struct stat st {};
    // lstat does not follow a link, so the mode checked next belongs to the entry itself.
    ASSERT_EQ(::lstat(dir->c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(sys::private_temp_dir_in(base.path()).has_value());  // an existing one is taken
}

TEST(PrivateTemp, RefusesALinkAFileAndAFolderOthersCanEnter) {
    const std::string name = "lumo-" + std::to_string(::getuid());
    {
        TempDir base;
        std::filesystem::create_directory(base.path() / "elsewhere");
        ::chmod((base.path() / "elsewhere").c_str(), 0700);
        // The link leads to a 0700 folder of our own, so the link itself is the reason left for
        // refusing.
        std::filesystem::create_directory_symlink(base.path() / "elsewhere", base.path() / name);
        const auto refused = sys::private_temp_dir_in(base.path());
        ASSERT_FALSE(refused.has_value());
        EXPECT_NE(refused.error().message().find("符号链接"), std::string::npos);
    }
    {
        TempDir base;
        // The mode of a new folder passes through the umask; the chmod after it sets exactly 0750,
        // which lets the group in.
        std::filesystem::create_directory(base.path() / name);
        ::chmod((base.path() / name).c_str(), 0750);
        const auto refused = sys::private_temp_dir_in(base.path());
        ASSERT_FALSE(refused.has_value());
        EXPECT_NE(refused.error().message().find("其他用户访问 (750)"), std::string::npos) << refused.error().message();
    }
    {
        TempDir base;
        touch(base.path() / name);
        EXPECT_FALSE(sys::private_temp_dir_in(base.path()).has_value());
    }
}

} // namespace
} // namespace lumo::wall
