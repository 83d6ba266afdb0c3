// The built renderer end to end: started with pipes, driven by command lines, ending on quit or
// on the end of its input.

#include "tools/testing/fixtures.hpp"
#include "tools/testing/lumo_process.hpp"
#include "tools/testing/scoped_env.hpp"

#include <sys/stat.h>

#include <fstream>

#include <gtest/gtest.h>

namespace lumo::wall {
namespace {

using namespace std::chrono_literals;
using lumo::testing::LumoRenderer;

// The renderer's own promise is one second; a sanitizer build spends most of that loading.
#ifdef LUMO_SANITIZED
constexpr auto one_second = 5s;
#else
constexpr auto one_second = 1s;
#endif

TEST(RendererProcess, EndsWithExitedWhenItsInputClosesAtOnce) {
    LUMO_REQUIRE_LUMO();
    LumoRenderer lumo;
    ASSERT_TRUE(lumo.started());
    // The promise counts from a running renderer: on a busy machine loading the program alone
    // can take longer than the second.
    ASSERT_TRUE(lumo.wait_for_stderr("壁纸渲染子进程启动 (pid " + std::to_string(lumo.pid()) + ")"));
    lumo.close_stdin();
    const auto exited = lumo.read_event(one_second);
    ASSERT_TRUE(exited.has_value());
    EXPECT_EQ(*exited, Event(Event::Exited{}));
    EXPECT_EQ(lumo.wait_exit(one_second), 0);
}

TEST(RendererProcess, QuitEndsIt) {
    LUMO_REQUIRE_LUMO();
    LumoRenderer lumo;
    ASSERT_TRUE(lumo.write_line(R"({"cmd":"status"})"));  // no track: nothing to report
    ASSERT_TRUE(lumo.write_line(R"({"cmd":"quit"})"));
    EXPECT_EQ(lumo.read_event(), Event(Event::Exited{}));
    EXPECT_EQ(lumo.wait_exit(), 0);
    EXPECT_FALSE(lumo.read_line(100ms).has_value());
}

TEST(RendererProcess, AGarbageLineIsAnsweredAndReadingGoesOn) {
    LUMO_REQUIRE_LUMO();
    LumoRenderer lumo;
    ASSERT_TRUE(lumo.write_line("garbage"));
    const auto error = lumo.read_event();
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(*error, Event(Event::Error{"无法解析命令: expected value at line 1 column 1"}));
    EXPECT_TRUE(lumo.wait_for_stderr("WARN  lumo::wall] 无法解析命令: expected value at line 1 column 1"));
    ASSERT_TRUE(lumo.write_line(R"(["quit"])"));
    EXPECT_EQ(lumo.read_event(), Event(Event::Exited{}));
    EXPECT_EQ(lumo.wait_exit(), 0);
}

TEST(RendererProcess, APreviewArgumentIsLoggedAndNeedsNoDisplay) {
    LUMO_REQUIRE_LUMO();
    LumoRenderer lumo({"--preview", "800x600"}, lumo::testing::environment_with({{"DISPLAY", std::nullopt}}));
    lumo.close_stdin();
    EXPECT_EQ(lumo.read_event(), Event(Event::Exited{}));
    EXPECT_EQ(lumo.wait_exit(), 0);
    EXPECT_NE(lumo.stderr_text().find("调试预览模式: 800×600 可调窗口(不挂桌面层)"), std::string::npos);
}

TEST(RendererProcess, StartUpClearsOldTempoFilesOfItsPrivateFolder) {
    LUMO_REQUIRE_LUMO();
    lumo::testing::TempDir base;
    const auto folder = base.path() / ("lumo-" + std::to_string(::getuid()));
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    for (const char* name : {"lumo-bgm-3.wav", "lumo-bgm", "lumo-bgm-1-7.wav"}) std::ofstream(folder / name) << "x";
    LumoRenderer lumo({}, lumo::testing::environment_with({{"TMPDIR", base.path().string()}}));
    lumo.close_stdin();
    EXPECT_EQ(lumo.wait_exit(), 0);
    // Pid 1 always runs: its file stays.
    EXPECT_EQ(lumo::testing::file_names(folder), (std::vector<std::string>{"lumo-bgm", "lumo-bgm-1-7.wav"}));
}

TEST(RendererProcess, ProbeListsTheDifficultiesOfAnArchiveOrAnswersWithTheChain) {
    LUMO_REQUIRE_LUMO();
    const auto renatus = lumo::testing::fixture("ppy-osu/osu.Game.Tests/Resources/Archives/241526 Soleily - Renatus_virtual.osz");
    LUMO_REQUIRE_FIXTURE(renatus);
    lumo::testing::TempDir temp;
    LumoRenderer lumo({}, lumo::testing::environment_with({{"TMPDIR", temp.path().string()}}));
    ASSERT_TRUE(lumo.write_line(R"({"cmd":"probe","path":")" + renatus.string() + R"("})"));
    const auto list = lumo.read_until<Event::DiffList>();
    ASSERT_TRUE(list.has_value());
    EXPECT_EQ(list->path, renatus.string());
    ASSERT_EQ(list->diffs.size(), 12u);
    EXPECT_EQ(list->diffs.front(), "Soleily - Renatus (Deif) [Platter].osu");
    ASSERT_TRUE(lumo.write_line(R"({"cmd":"probe","path":"/nonexistent/x.osz"})"));
    const auto error = lumo.read_until<Event::Error>();
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->message, "解析 /nonexistent/x.osz: 文件不存在: /nonexistent/x.osz");
    lumo.close_stdin();
    EXPECT_EQ(lumo.wait_exit(), 0);
    EXPECT_TRUE(std::filesystem::is_directory(temp.path() / ("lumo-" + std::to_string(::getuid())) / "lumo"));
}

// Without the switch the program is the control process: with no display to start GTK on, it
// says so in one line and ends with 101, speaking no protocol. Its own folders keep it apart from
// a Lumo the developer may be running.
TEST(RendererProcess, WithoutTheWallpaperSwitchItIsTheControlProcessWhichNeedsADisplay) {
    LUMO_REQUIRE_LUMO();
    lumo::testing::TempDir temp;
    const auto run = temp.path() / "run";
    std::filesystem::create_directory(run);
    std::filesystem::permissions(run, std::filesystem::perms::owner_all);
    const std::string home = temp.path().string();
    lumo::testing::ChildProcess lumo(lumo::testing::built_program("lumo"), {},
                                     lumo::testing::environment_with({{"DISPLAY", std::nullopt},
                                                                      {"WAYLAND_DISPLAY", std::nullopt},
                                                                      {"HOME", home},
                                                                      {"XDG_CONFIG_HOME", home + "/config"},
                                                                      {"XDG_DATA_HOME", home + "/data"},
                                                                      {"XDG_RUNTIME_DIR", run.string()}}));
    EXPECT_EQ(lumo.wait_exit(), 101);
    EXPECT_FALSE(lumo.read_line(100ms).has_value());
    const std::string err = lumo.stderr_text();
    EXPECT_NE(err.find("构建应用失败: "), std::string::npos) << err;
}

} // namespace
} // namespace lumo::wall
