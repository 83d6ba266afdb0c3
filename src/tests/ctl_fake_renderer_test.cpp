// The stand-in renderer the controller's tests start: it must answer like the renderer and do
// what its control FIFO tells it, or those tests would test the stand-in.

#include "src/protocol/command.hpp"
#include "src/protocol/event.hpp"
#include "src/tests/protocol_printers.hpp"
#include "tools/testing/child_process.hpp"
#include "tools/testing/require_tool.hpp"
#include "tools/testing/scoped_env.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace lumo::ctl {
namespace {

using namespace std::chrono_literals;
using testing::built_program;
using testing::environment_with;

std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Fake {
    testing::TempDir dir;
    testing::ChildProcess child;

    explicit Fake(std::map<std::string, std::optional<std::string>> env = {}, std::vector<std::string> args = {"--wallpaper"})
        : child(built_program("lumo-fake-renderer"), args, environment_with(with_dir(env, dir.path()))) {}

    static std::map<std::string, std::optional<std::string>> with_dir(std::map<std::string, std::optional<std::string>> env,
                                                                      const std::filesystem::path& dir) {
        env["LUMO_FAKE_RENDERER_DIR"] = dir.string();
        return env;
    }
    std::optional<Event> event() {
        auto line = child.read_line(5s);
        if (!line) return std::nullopt;
        auto event = Event::deserialize(*line);
        if (!event) return std::nullopt;
        return *event;
    }
    bool direct(std::string_view directive) {
        const int fd = ::open((dir.path() / "control").c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) return false;
        const std::string line = std::string(directive) + "\n";
        const bool ok = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
        ::close(fd);
        return ok;
    }
};

std::string load_line(const std::string& path, float start) {
    LoadCommand load;
    load.path = path;
    load.start = start;
    std::string line;
    EXPECT_TRUE(Command(load).serialize(line).has_value());
    return line;
}

Event status(float t, bool playing) {
    Event::Status s;
    s.t_ms = t;
    s.duration_ms = 60000.0f;
    s.playing = playing;
    return s;
}

TEST(FakeRenderer, AnswersCommandsAsTheRendererDoesAndKeepsWhatItReceived) {
    LUMO_REQUIRE_PROGRAM(built_program("lumo-fake-renderer").string());
    Fake fake({{"NO_MSAA", "1"}, {"LUMO_AUDIO_DEVICE", std::nullopt}}, {"--wallpaper", "--preview", "800x600"});
    ASSERT_TRUE(fake.child.started());
    EXPECT_EQ(fake.event(), Event(Event::Ready{800, 600, 60}));

    struct Case {
        std::string command;
        std::vector<Event> answers;
    };
    const std::vector<Case> cases{
        {R"({"cmd":"set_volume","v":0.5})", {}},
        {load_line("/maps/a.osz", 1500.0f),
         {Event::Loaded{"/maps/a.osz", std::nullopt, 60000.0f, true, true, 0}, status(1500.0f, true)}},
        {R"({"cmd":"pause"})", {status(1500.0f, false)}},
        {R"({"cmd":"seek","ms":250})", {status(250.0f, false)}},
        {R"({"cmd":"resume"})", {status(250.0f, true)}},
        {"not json", {}},
        {R"({"cmd":"unload"})", {Event::Unloaded{}}},
        {R"({"cmd":"quit"})", {Event::Exited{}}},
    };
    std::string all;
    for (const Case& c : cases) {
        ASSERT_TRUE(fake.child.write_line(c.command));
        all += c.command + "\n";
        for (const Event& answer : c.answers) EXPECT_EQ(fake.event(), answer) << c.command;
    }
    EXPECT_EQ(fake.child.wait_exit(), 0);
    EXPECT_EQ(read_text(fake.dir.path() / "received"), all);
    EXPECT_EQ(read_text(fake.dir.path() / "pid"), std::to_string(fake.child.pid()) + "\n");
    EXPECT_EQ(read_text(fake.dir.path() / "argv"),
              built_program("lumo-fake-renderer").string() + "\n--wallpaper\n--preview\n800x600\n");
    EXPECT_EQ(read_text(fake.dir.path() / "env"), "NO_MSAA=1\n");
}

TEST(FakeRenderer, ControlFifoWritesBytesVerbatimAndEndsItAsTold) {
    LUMO_REQUIRE_PROGRAM(built_program("lumo-fake-renderer").string());
    struct Case {
        std::string directive;
        int exit_code;
    };
    for (const Case& c : std::vector<Case>{{"exit 7", 7}, {"crash", 128 + SIGSEGV}}) {
        Fake fake;
        ASSERT_TRUE(fake.event().has_value());  // ready: the FIFO exists
        ASSERT_TRUE(fake.direct("hex fffe0a"));
        EXPECT_EQ(fake.child.read_line(5s), std::string("\xff\xfe"));
        ASSERT_TRUE(fake.direct(R"(line {"event":"ended"})"));
        EXPECT_EQ(fake.event(), Event(Event::Ended{}));
        ASSERT_TRUE(fake.direct(c.directive));
        EXPECT_EQ(fake.child.wait_exit(), c.exit_code) << c.directive;
    }
}

TEST(FakeRenderer, IgnoresQuitWhenToldAndEndsAtTheEndOfItsInput) {
    LUMO_REQUIRE_PROGRAM(built_program("lumo-fake-renderer").string());
    Fake fake;
    ASSERT_TRUE(fake.event().has_value());
    ASSERT_TRUE(fake.direct("ignore-quit"));
    ASSERT_TRUE(fake.direct("line sync"));
    EXPECT_EQ(fake.child.read_line(5s), std::string("sync"));
    ASSERT_TRUE(fake.child.write_line(R"({"cmd":"quit"})"));
    EXPECT_FALSE(fake.child.wait_exit(300ms).has_value());
    fake.child.close_stdin();
    EXPECT_EQ(fake.child.wait_exit(), 0);
}

} // namespace
} // namespace lumo::ctl
