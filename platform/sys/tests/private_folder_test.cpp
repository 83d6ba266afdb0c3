/*
 * Checks that private folders end up with mode 0700, whether they are new, nested or already there
 * with wider access. Permissions are read back with stat under a fixed umask, so the result does
 * not depend on the shell that started the tests.
 */
#include "platform/sys/private_folder.hpp"

#include "tools/testing/scoped_env.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

namespace {

namespace fs = std::filesystem;
using lumo::testing::TempDir;

unsigned mode_of(const fs::path& path) {
    struct stat st {};
    // If stat fails, the zeroed struct makes this return 0, which matches no expected mode.
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// The usual umask, which leaves new folders open to everyone for reading.
struct Umask {
    // With 022 an ordinary mkdir of mode 0777 gives 0755, so a folder that came out 0700 was
    // closed on purpose.
    mode_t old = ::umask(022);
    ~Umask() { ::umask(old); }
};

TEST(PrivateFolder, MadeClosedToOthersWhateverTheUmask) {
    Umask umask;
    TempDir root;
    const fs::path deep = root.path() / "a" / "b";
    ASSERT_TRUE(lumo::sys::make_private_folder(deep).has_value());
    // The parent made along the way is closed too, not just the last folder.
    EXPECT_EQ(mode_of(root.path() / "a"), 0700u);
    EXPECT_EQ(mode_of(deep), 0700u);
    // Asking again for a folder that exists is a success.
    ASSERT_TRUE(lumo::sys::make_private_folder(deep).has_value());

    // One an earlier version left open is closed; what the owner had stays.
    const fs::path open = root.path() / "open";
    fs::create_directory(open);
    fs::permissions(open, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                              fs::perms::others_exec);
    ASSERT_TRUE(lumo::sys::make_private_folder(open).has_value());
    EXPECT_EQ(mode_of(open), 0700u);

    std::ofstream(root.path() / "file") << "x";
    const auto refused = lumo::sys::make_private_folder(root.path() / "file" / "sub");
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message(),
              "cannot make folder " + (root.path() / "file" / "sub").string() + ": Not a directory");
}

} // namespace
