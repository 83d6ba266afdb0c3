/*
 * Checks reading and replacing files against a real temporary folder. Contents are compared whole,
 * and the folder is listed afterwards to catch leftovers beside the target. The last test forks a
 * writer and kills it mid-work to check that a replacement is all or nothing.
 */
#include "platform/sys/file.hpp"

#include "tools/testing/scoped_env.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
using lumo::testing::TempDir;
using lumo::testing::file_names;

TEST(ReadFile, ReadsWholeAndRefusesWhatIsNoFile) {
    TempDir dir;
    const auto file = dir.path() / "a.txt";
    // The explicit length 7 keeps the zero byte and what follows; a plain literal would stop after
    // "one", and a reader that cut at the zero would pass unnoticed.
    std::ofstream(file, std::ios::binary) << std::string("one\0two", 7);
    EXPECT_EQ(lumo::sys::read_file(file).value(), std::string("one\0two", 7));
    EXPECT_FALSE(lumo::sys::read_file(dir.path() / "missing").has_value());
    EXPECT_FALSE(lumo::sys::read_file(dir.path()).has_value());
}

TEST(ReplaceFile, CreatesThenReplacesLeavingNoTemporaryFile) {
    TempDir dir;
    const auto file = dir.path() / "settings.json";
    ASSERT_TRUE(lumo::sys::replace_file(file, "first").has_value());
    ASSERT_TRUE(lumo::sys::replace_file(file, "second, longer").has_value());
    EXPECT_EQ(lumo::sys::read_file(file).value(), "second, longer");
    EXPECT_EQ(file_names(dir.path()), std::vector<std::string>{"settings.json"});

    // A missing parent folder is an error and is not created: the listing below still shows the
    // one file.
    const auto error = lumo::sys::replace_file(dir.path() / "no-such-folder" / "x.json", "text");
    EXPECT_FALSE(error.has_value());
    EXPECT_EQ(file_names(dir.path()), std::vector<std::string>{"settings.json"});
}

// A writer killed at any moment leaves the old content or the new one, never a mix or a cut.
TEST(ReplaceFile, AKilledWriterNeverLeavesATornFile) {
    TempDir dir;
    const auto file = dir.path() / "settings.json";
    const std::string a(1 << 20, 'a'), b(1 << 20, 'b');
    ASSERT_TRUE(lumo::sys::replace_file(file, a).has_value());
    for (int round = 0; round < 5; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child loops until it is killed, so it never gets back into the test framework or
            // runs the destructor that belongs to the parent's TempDir.
            for (int i = 0;; ++i) (void)lumo::sys::replace_file(file, i % 2 ? a : b);
        }
        // Waits of 20, 35, 50, 65 and 80 ms make the kill land at different points of a
        // replacement.
        std::this_thread::sleep_for(std::chrono::milliseconds(20 + 15 * round));
        kill(child, SIGKILL);
        // Waiting for the child ensures that it is gone before the file is read, and leaves no
        // zombie for the next round.
        waitpid(child, nullptr, 0);
        const auto content = lumo::sys::read_file(file).value();
        EXPECT_TRUE(content == a || content == b) << "size " << content.size();
    }
}

} // namespace
