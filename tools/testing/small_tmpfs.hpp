#pragma once
// A small tmpfs of its own for tests of what a full disk does to the files the application keeps.
// Mounting needs the right to mount (root, as CI runs); where it is missing the test skips, or
// fails under LUMO_TESTS_STRICT=1, as for a missing program. The file system is unmounted when
// the object goes, whatever the test did.

#include "tools/testing/require_tool.hpp"
#include "tools/testing/scoped_env.hpp"

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

namespace lumo::testing {

class SmallTmpfs {
public:
    explicit SmallTmpfs(std::size_t bytes) {
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
        if (::mount("tmpfs", folder_.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0) {
            mounted_ = true;
        } else {
            why_ = std::strerror(errno);
        }
    }
    ~SmallTmpfs() {
        // Lazily: a descriptor a test left open must not keep the mount in place.
        if (mounted_) ::umount2(folder_.path().c_str(), MNT_DETACH);
    }
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& why() const { return why_; }
    const std::filesystem::path& path() const { return folder_.path(); }

    // Writes a file until no byte more fits.
    void fill() {
        const int fd = ::open((path() / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) return;
        const std::string block(4096, 'x');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        while (::write(fd, block.data(), 1) > 0) {
        }
        ::close(fd);
    }
    // Makes room again.
    void empty() { std::filesystem::remove(path() / "filler"); }

private:
    TempDir folder_;
    bool mounted_ = false;
    std::string why_;
};

} // namespace lumo::testing

// Skips (or, strict, fails) the current test when the file system could not be mounted.
#define LUMO_REQUIRE_MOUNT(tmpfs)                                                                  \
    do {                                                                                           \
        if (!(tmpfs).mounted()) {                                                                  \
            if (::lumo::testing::strict_tools()) FAIL() << "cannot mount a tmpfs: " << (tmpfs).why(); \
            GTEST_SKIP() << "cannot mount a tmpfs: " << (tmpfs).why();                            \
        }                                                                                          \
    } while (0)
