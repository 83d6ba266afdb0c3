/*
 * Runs the logger against a real file in a temporary folder and a captured standard error. The
 * fixture installs a logger with a fixed clock as the sink, points the configuration folder at its
 * own directory and takes both away again. Lines sent through the logging front end can then be
 * compared byte for byte on both outputs. Checks that depend on process-wide state or on two
 * writers at once fork children and judge them by exit status or by the file they leave.
 */
#include "src/logging/logger.hpp"

#include "platform/sys/file.hpp"
#include "tools/testing/scoped_env.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <sstream>

namespace lumo::logging {
namespace {

namespace fs = std::filesystem;
using lumo::log::Level;
using lumo::testing::ScopedEnv;
using lumo::testing::TempDir;
using namespace std::chrono;

// The extra 900us must vanish: the expected lines end in 07.123Z, so rounding instead of cutting
// would show up as 07.124Z.
system_clock::time_point fixed_now() {
    return sys_days{2026y / December / 14} + 9h + 41min + 7s + 123ms + 900us;
}

// Splits at line breaks and drops them, so a missing final line break goes unnoticed here; a
// caller that cares has to check the raw text.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Sends standard error to a file for the scope of the object.
class CaptureStderr {
public:
    explicit CaptureStderr(const fs::path& file) : file_(file) {
        // Text still buffered belongs to the old destination and has to leave before the
        // descriptor is switched.
        std::fflush(stderr);
        // Keeps a second descriptor for the real standard error, the only way back once dup2 has
        // replaced number 2.
        saved_ = ::dup(STDERR_FILENO);
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ::dup2(fd, STDERR_FILENO);
        ::close(fd);
    }
    ~CaptureStderr() { restore(); }
    // Ends the capture before reading, so lines logged after this call go to the real standard
    // error. A file that can't be read gives an empty string.
    std::string text() {
        restore();
        return lumo::sys::read_file(file_).value_or("");
    }

private:
    // Runs from both text() and the destructor. The -1 left in saved_ makes the second run do
    // nothing, so a descriptor number that has since been reused is not closed by mistake.
    void restore() {
        if (saved_ < 0) return;
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        saved_ = -1;
    }
    fs::path file_;
    int saved_ = -1;
};

// Installs a logger with a fixed clock and an application data folder of its own.
class LoggerTest : public ::testing::Test {
protected:
    void SetUp() override { lumo::log::set_sink(&logger); }
    // The sink is a bare pointer to the fixture's logger, so it has to be cleared before that
    // member is destroyed.
    void TearDown() override {
        lumo::logging::set_enabled(false);
        lumo::log::set_sink(nullptr);
    }

    fs::path log_file() const { return root.path() / "com.velthar.lumo" / "log" / "lumo.log"; }

    // The order of these members matters: xdg reads root's path while it is being initialised, and
    // destruction in reverse puts the variable back before the folder's object goes.
    TempDir root;
    ScopedEnv xdg{"XDG_CONFIG_HOME", root.path().string()};
    Logger logger{&fixed_now};
};

TEST_F(LoggerTest, WritesTheSameLineToStandardErrorAndTheFile) {
    CaptureStderr err(root.path() / "stderr.txt");
    lumo::logging::set_enabled(true);
    lumo::log::info("lumo::wall", "[load] {} / {}", "map.osu", 3);
    lumo::log::debug("lumo::wall", "dropped {}", 1);
    lumo::log::warn("pellory", "two\nlines");
    // Four lines from three calls: turning logging on writes the first, the debug call is dropped
    // by the target's limit, and the message with a line break takes two lines, the second without
    // a prefix.
    const std::vector<std::string> expected = {
        "[2026-12-14T09:41:07.123Z INFO  lumo::logging] 日志记录已开启",
        "[2026-12-14T09:41:07.123Z INFO  lumo::wall] [load] map.osu / 3",
        "[2026-12-14T09:41:07.123Z WARN  pellory] two",
        "lines",
    };
    EXPECT_EQ(lines_of(err.text()), expected);
    EXPECT_EQ(lines_of(lumo::sys::read_file(log_file()).value()), expected);
    // Checks the raw text because lines_of can't tell whether the last line was ended.
    EXPECT_TRUE(lumo::sys::read_file(log_file()).value().ends_with("lines\n"));
}

TEST_F(LoggerTest, TurningOnTwiceKeepsAppendingAndOffReachesStandardErrorOnly) {
    CaptureStderr err(root.path() / "stderr.txt");
    lumo::logging::set_enabled(true);
    lumo::logging::set_enabled(true);
    lumo::logging::set_enabled(false);
    lumo::log::error("lumo::ctl", "after");
    const auto file_lines = lines_of(lumo::sys::read_file(log_file()).value());
    // Two lines, one for each turning on: the second call appended and did not truncate. The
    // notice of turning off and the later error are missing here but make up lines three and four
    // on standard error.
    ASSERT_EQ(file_lines.size(), 2u);
    for (const auto& line : file_lines) EXPECT_TRUE(line.ends_with("日志记录已开启")) << line;
    const auto err_lines = lines_of(err.text());
    ASSERT_EQ(err_lines.size(), 4u);
    EXPECT_TRUE(err_lines[2].ends_with("] 日志记录已关闭"));
    EXPECT_TRUE(err_lines[3].ends_with("ERROR lumo::ctl] after"));
}

// The log says what was played and where it lies: nobody else may read it.
TEST_F(LoggerTest, TheLogAndItsFoldersAreTheUsersAlone) {
    // A umask of 022 would leave new folders at 0755 if they were made with default modes, so the
    // 0700 checks below can't pass merely through a strict umask in the environment. It belongs to
    // the whole process and is put back at the end.
    const mode_t old_umask = ::umask(022);
    const auto mode_of = [](const fs::path& path) {
        struct stat st {};
        EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
        // Keeps the permission bits and drops the file type that st_mode also carries.
        return st.st_mode & 07777;
    };
    // An earlier version's log, open to others for reading.
    fs::create_directories(log_file().parent_path());
    std::ofstream(log_file()) << "[earlier]\n";
    fs::permissions(log_file(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    lumo::logging::set_enabled(true);
    EXPECT_EQ(mode_of(log_file().parent_path().parent_path()), 0700u);
    EXPECT_EQ(mode_of(log_file().parent_path()), 0700u);
    EXPECT_EQ(mode_of(log_file()), 0600u);
    lumo::logging::set_enabled(false);
    // The first half tightened folders and a file that already existed; with the tree gone, the
    // second half checks the modes given at creation.
    fs::remove_all(log_file().parent_path().parent_path());
    lumo::logging::set_enabled(true);
    EXPECT_EQ(mode_of(log_file().parent_path()), 0700u);
    EXPECT_EQ(mode_of(log_file()), 0600u);
    ::umask(old_umask);
}

TEST_F(LoggerTest, ReadsTheFileAnEarlierRunLeft) {
    EXPECT_EQ(lumo::logging::log_file_path(), log_file());
    EXPECT_FALSE(lumo::logging::current_log_file().has_value());
    fs::create_directories(log_file().parent_path());
    std::ofstream(log_file(), std::ios::binary) << "[earlier] 行\n";
    EXPECT_EQ(lumo::logging::read_log_text(), "[earlier] 行\n");
    // Opening truncates, and the temporary stream closes at the end of the statement, so the next
    // call sees just this line. The file exists, yet its invalid UTF-8 means that no current log
    // file is reported.
    std::ofstream(log_file(), std::ios::binary) << "bad \xFF\n";
    EXPECT_FALSE(lumo::logging::current_log_file().has_value());
}

TEST_F(LoggerTest, WithoutAnApplicationFolderLinesStillReachStandardError) {
    ScopedEnv no_xdg("XDG_CONFIG_HOME", std::nullopt);
    ScopedEnv no_home("HOME", "relative");  // no usable home: the account's is used instead
    CaptureStderr err(root.path() / "stderr.txt");
    // Calls the logger directly, without turning logging on. The second line is still dropped,
    // which shows that the logger applies the target's limit itself.
    logger.log(Level::Info, "lumo::x", "direct");
    logger.log(Level::Info, "other", "dropped");
    EXPECT_EQ(lines_of(err.text()), std::vector<std::string>{"[2026-12-14T09:41:07.123Z INFO  lumo::x] direct"});
}

// LUMO_LOG is read once, by the first init: later changes and calls keep the first value.
TEST(LoggingInit, ReadsTheLevelVariableOnce) {
    struct Case {
        const char* value;
        Level level;
        const char* target;
        bool passes;
    };
    const Case cases[] = {
        {"debug", Level::Debug, "gpu::gles", true},  {"DEBUG", Level::Trace, "lumo", false},
        {"off", Level::Error, "lumo", false},       {"info,lumo=trace", Level::Debug, "lumo", false},
        {"info,lumo=trace", Level::Error, "gpu", true}, {"trace", Level::Trace, "pellory", true},
    };
    for (const auto& c : cases) {
        // Each case gets a process of its own, since a value kept from the first init would
        // otherwise decide all later cases.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::setenv("LUMO_LOG", c.value, 1);
            lumo::logging::init();
            // The variable is then set to whatever would reverse this answer, "off" after a pass
            // and "trace" after a refusal, so a second reading could not go unnoticed.
            const bool first = lumo::log::enabled(c.level, c.target);
            ::setenv("LUMO_LOG", first ? "off" : "trace", 1);
            lumo::logging::init();
            const bool second = lumo::log::enabled(c.level, c.target);
            // _exit ends the child at once, without running the rest of the test program or its
            // exit handlers; the status is its whole report.
            _exit(first == c.passes && second == first ? 0 : 1);
        }
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.value << " " << c.target;
    }
}

// Two processes append to one lumo.log at once; every line arrives whole.
TEST_F(LoggerTest, TwoProcessesNeverMixWithinALine) {
    constexpr int lines_each = 10000;
    // The pipe is a starting gate and carries no data. A read returns only when each copy of the
    // write end is closed, so the children close theirs and the parent's close lets them go.
    int start[2];
    ASSERT_EQ(::pipe(start), 0);
    pid_t children[2];
    for (int k = 0; k < 2; ++k) {
        children[k] = fork();
        ASSERT_GE(children[k], 0);
        if (children[k] == 0) {
            // Keeps thousands of lines from each child off the real standard error; only the file
            // is judged.
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, STDERR_FILENO);
            ::close(start[1]);
            char go;
            (void)::read(start[0], &go, 1);  // both start together
            // Each child turns logging on for itself after the fork, which accounts for the two
            // opening lines counted below.
            lumo::logging::set_enabled(true);
            const char letter = k == 0 ? 'A' : 'B';
            const std::string padding(300, letter);
            for (int i = 0; i < lines_each; ++i) lumo::log::info("lumo::test", "{} {} {}", letter, i, padding);
            _exit(0);
        }
    }
    ::close(start[0]);
    ::close(start[1]);  // releases both
    for (const pid_t child : children) {
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    const auto lines = lines_of(lumo::sys::read_file(log_file()).value());
    // 10000 lines from each child and one opening line each make 20002; a lost or broken line
    // changes the count.
    ASSERT_EQ(lines.size(), 2u * lines_each + 2);
    const std::regex shape(R"(\[2026-12-14T09:41:07\.123Z INFO  lumo::test\] ([AB]) (\d+) ([AB]{300}))");
    int next[2] = {0, 0};
    int opened = 0;
    for (const auto& line : lines) {
        if (line.ends_with("] 日志记录已开启")) {
            ++opened;
            continue;
        }
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, shape)) << line.substr(0, 120);
        const int k = m[1] == "A" ? 0 : 1;
        // The pattern allows a mix of A and B in the padding, so this comparison catches text from
        // the other process inside a line.
        ASSERT_EQ(m[3].str(), std::string(300, m[1].str()[0]));
        ASSERT_EQ(std::stoi(m[2]), next[k]++);  // each process's lines in its own order
    }
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(next[0], lines_each);
    EXPECT_EQ(next[1], lines_each);
}

} // namespace
} // namespace lumo::logging
