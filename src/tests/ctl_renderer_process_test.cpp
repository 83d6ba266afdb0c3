// The controller against the fake renderer as a real child: starting on demand with the setting
// lines first, the event pump's keeping and forwarding, a renderer that dies, hangs or ignores
// `quit`, restart and exit.

#include "src/ctl/event_pump.hpp"
#include "src/ctl/renderer_process.hpp"
#include "src/ctl/renderer_start.hpp"
#include "src/tests/ctl_support.hpp"
#include "src/ctl/self_end.hpp"
#include "src/tests/protocol_printers.hpp"
#include "tools/testing/log_capture.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <cstring>

namespace lumo::ctl {
namespace {

using namespace std::chrono_literals;
using test::exited_line;
using test::FakeApp;
using test::process_gone;
using test::ready_line;

std::string line_of(const Command& command) {
    std::string line;
    EXPECT_TRUE(command.serialize(line).has_value());
    return line;
}

std::string status_line(float t, bool playing) {
    Event::Status status;
    status.t_ms = t;
    status.duration_ms = 60000.0f;
    status.playing = playing;
    std::string line;
    Event(status).serialize(line);
    return line;
}

std::optional<Event> last_event(App& app) {
    std::lock_guard lock(app.state().last_event_lock);
    return app.state().last_event;
}

TEST(Controller, FirstSendStartsTheRendererWhichGetsTheSettingLinesFirst) {
    LUMO_REQUIRE_FAKE();
    Settings settings;
    settings.hitsound = false;
    settings.audio_device = "pulse:sink-7";
    testing::ScopedEnv ours("NO_MSAA", "0");
    FakeApp fake(settings, {"lumo", "--preview", "800x600", "--hidden"});
    EXPECT_EQ(fake.pid_now(), 0);

    ASSERT_TRUE(send(*fake.app, Command::Pause{}).has_value());
    ASSERT_NE(fake.wait_new_pid(0), 0);
    ASSERT_TRUE(fake.wait_received(22));
    std::vector<std::string> expected =
        test::split_lines(setting_lines(settings, ffmpeg_bins(*fake.app, settings)).value());
    ASSERT_EQ(expected.size(), 21u);
    EXPECT_EQ(expected[1], R"({"cmd":"set_hits_volume","v":0.0})");
    expected.push_back(R"({"cmd":"pause"})");
    EXPECT_EQ(fake.received(), expected);
    EXPECT_EQ(test::read_text(fake.dir.path() / "argv"),
              testing::built_program("lumo-fake-renderer").string() + "\n--wallpaper\n--preview\n800x600\n");
    EXPECT_EQ(test::read_text(fake.dir.path() / "env"),
              "NO_MSAA=1\nNO_READBACK=1\nSB_CACHE_MB=192\nSB_GPU_MB=1024\nLUMO_AUDIO_DEVICE=pulse:sink-7\n");
    EXPECT_TRUE(fake.host->wait_for(ready_line));

    // A second send goes to the same renderer.
    const pid_t pid = fake.pid_now();
    ASSERT_TRUE(send(*fake.app, Command::Resume{}).has_value());
    ASSERT_TRUE(fake.wait_received(23));
    EXPECT_EQ(fake.pid_now(), pid);
}

TEST(Controller, NoChosenAudioDeviceRemovesOursFromTheRenderer) {
    LUMO_REQUIRE_FAKE();
    testing::ScopedEnv ours("LUMO_AUDIO_DEVICE", "pulse:ours");
    Settings settings;
    settings.audio_device = "";
    FakeApp fake(settings);
    ASSERT_TRUE(send(*fake.app, Command::Pause{}).has_value());
    ASSERT_NE(fake.wait_new_pid(0), 0);
    EXPECT_EQ(test::read_text(fake.dir.path() / "env"), "NO_MSAA=1\nNO_READBACK=1\nSB_CACHE_MB=192\nSB_GPU_MB=1024\n");
    EXPECT_EQ(test::read_text(fake.dir.path() / "argv"),
              testing::built_program("lumo-fake-renderer").string() + "\n--wallpaper\n");
}

TEST(Controller, AFailedStartIsTheSystemsTextAndTheNextSendTriesAgain) {
    testing::TempDir nowhere;
    FakeApp fake(Settings::defaults(), {"lumo"}, std::nullopt, nowhere.path() / "no-such-renderer");
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto sent = send(*fake.app, Command::Pause{});
        ASSERT_FALSE(sent.has_value());
        EXPECT_EQ(sent.error().message(), std::strerror(ENOENT));
        EXPECT_FALSE(fake.running());
    }
}

// Every event is forwarded; only the state events are kept; lines that are no event (garbage,
// bytes that are not UTF-8, a bare CR) are dropped and the pump goes on.
TEST(Controller, PumpKeepsStateEventsForwardsAllAndDropsWhatIsNoEvent) {
    LUMO_REQUIRE_FAKE();
    FakeApp fake;
    ASSERT_TRUE(send(*fake.app, Command::Status{}).has_value());
    ASSERT_TRUE(fake.host->wait_for(ready_line));
    EXPECT_EQ(last_event(*fake.app), std::nullopt) << "ready is not kept";
    EXPECT_FALSE(is_playing(*fake.app));

    struct Case {
        std::string directive;                 // for the fake's control FIFO
        std::optional<std::string> forwarded;  // what the page gets (none: dropped)
        std::optional<std::string> kept;       // the last event afterwards, as its line
        bool playing;
    };
    const std::string playing = status_line(1500.0f, true);
    const std::string paused = status_line(1600.0f, false);
    const std::string unloaded = R"({"event":"unloaded"})";
    const std::vector<Case> cases{
        {"line " + playing, playing, playing, true},
        {R"(line {"event":"error","message":"解码失败"})", R"({"event":"error","message":"解码失败"})", playing, true},
        {"line not json at all", std::nullopt, playing, true},
        {"hex 7b226576656e74223a22ff227d0a", std::nullopt, playing, true},  // {"event":"<FF>"}
        {"hex fffe0a", std::nullopt, playing, true},
        {"hex 0d0a", std::nullopt, playing, true},
        {R"(line {"event":"nonsense"})", std::nullopt, playing, true},
        {R"(line {"event":"ended"})", R"({"event":"ended"})", playing, true},
        {"hex 7b226576656e74223a22756e6c6f61646564227d0d0a", unloaded, unloaded, false},  // CR LF
        {"line " + paused, paused, paused, false},
        {R"(line {"event":"detached"})", R"({"event":"detached"})", paused, false},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.directive);
        const std::size_t before = fake.host->events().size();
        ASSERT_TRUE(fake.direct(c.directive));
        // A sync line after each case: what came before it has been handled.
        const std::string sync = R"({"event":"diff_list","path":"sync )" + std::to_string(++round) + R"(","diffs":[]})";
        ASSERT_TRUE(fake.direct("line " + sync));
        ASSERT_TRUE(fake.host->wait_for(sync));
        auto events = fake.host->events();
        std::vector<std::string> expected;
        if (c.forwarded) expected.push_back(*c.forwarded);
        expected.push_back(sync);
        EXPECT_EQ(std::vector<std::string>(events.begin() + static_cast<std::ptrdiff_t>(before), events.end()), expected);
        ASSERT_TRUE(last_event(*fake.app).has_value());
        EXPECT_EQ(*last_event(*fake.app), Event::deserialize(*c.kept).value());
        EXPECT_EQ(is_playing(*fake.app), c.playing);
    }
}

// Starts the fake with a `load` and waits for its `status`: a renderer mid-play.
pid_t start_playing(FakeApp& fake) {
    LoadCommand load;
    load.path = "/maps/a.osz";
    load.start = 1500.0f;
    EXPECT_TRUE(send(*fake.app, Command(load)).has_value());
    EXPECT_TRUE(fake.host->wait_for(status_line(1500.0f, true)));
    return fake.wait_new_pid(0);
}

// What the received file shows of the newest fake, after `skip` lines of earlier ones.
std::vector<std::string> received_after(FakeApp& fake, std::size_t skip) {
    auto all = fake.received();
    return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(std::min(skip, all.size())), all.end());
}

// Where a line of the newest fake's received file is a `load` or a `pause`: its command name, and
// the load's path and start.
std::vector<std::string> commands_after(FakeApp& fake, std::size_t skip) {
    std::vector<std::string> cmds;
    for (const auto& line : received_after(fake, skip)) {
        const auto command = Command::deserialize(line);
        if (!command) continue;
        if (const auto* load = std::get_if<Command::Load>(&command->value)) {
            cmds.push_back(fmt::format("load {} {}", load->path, load->start));
        } else if (std::holds_alternative<Command::Pause>(command->value)) {
            cmds.push_back("pause");
        }
    }
    return cmds;
}

// Killed mid-play, by someone else: not running at once (kept `exited`, reaped), and a second
// later a new renderer plays the track on from where it was, paused when it was paused.
TEST(Controller, ARendererKilledMidPlayIsNotRunningThenPlaysOnInANewOne) {
    LUMO_REQUIRE_FAKE();
    for (const bool paused : {false, true}) {
        SCOPED_TRACE(paused ? "paused" : "playing");
        Settings settings = Settings::defaults();
        settings.path = "/maps/a.osz";
        FakeApp fake(settings);
        lumo::testing::LogCapture log;
        const pid_t first = start_playing(fake);
        ASSERT_NE(first, 0);
        ASSERT_TRUE(fake.wait_received(22));
        if (paused) {
            ASSERT_TRUE(fake.direct("line " + status_line(4200.0f, false)));
            ASSERT_TRUE(fake.host->wait_for(status_line(4200.0f, false)));
        }
        const std::size_t before = fake.received().size();

        const auto killed = std::chrono::steady_clock::now();
        ASSERT_EQ(::kill(first, SIGKILL), 0);
        ASSERT_TRUE(fake.host->wait_for(exited_line, 1, 2s));
        EXPECT_EQ(last_event(*fake.app), Event(Event::Exited{}));
        EXPECT_TRUE(process_gone(first)) << "the dead renderer was reaped";
        EXPECT_FALSE(is_playing(*fake.app));

        const pid_t second = fake.wait_new_pid(first, 5s);
        ASSERT_NE(second, 0);
        EXPECT_GE(std::chrono::steady_clock::now() - killed, 900ms) << "a second after the end";
        ASSERT_TRUE(fake.wait_received(before + 21 + (paused ? 2 : 1)));  // the setting lines first
        const std::vector<std::string> expected =
            paused ? std::vector<std::string>{"load /maps/a.osz 4200", "pause"} : std::vector<std::string>{"load /maps/a.osz 1500"};
        EXPECT_EQ(commands_after(fake, before), expected);
        EXPECT_TRUE(fake.host->wait_for(ready_line, 2));
        EXPECT_EQ(fake.host->count(exited_line), 1u);
        EXPECT_TRUE(log.has(log::Level::Warn, "lumo::ctl", "壁纸进程自行结束(信号 SIGKILL),1 秒后重启并恢复播放"));
    }
}

// The third end by itself within a minute leaves the renderer stopped, and the page told why, until
// the user's next command starts one.
TEST(Controller, TheThirdCrashInAMinuteWaitsForTheUser) {
    LUMO_REQUIRE_FAKE();
    Settings settings = Settings::defaults();
    settings.path = "/maps/a.osz";
    FakeApp fake(settings);
    lumo::testing::LogCapture log;
    pid_t pid = start_playing(fake);
    ASSERT_NE(pid, 0);
    for (int end = 1; end <= 2; ++end) {
        ASSERT_TRUE(fake.direct("crash"));
        const pid_t next = fake.wait_new_pid(pid, 5s);
        ASSERT_NE(next, 0) << "end " << end;
        pid = next;
        ASSERT_TRUE(fake.host->wait_for(ready_line, static_cast<std::size_t>(end + 1)));
    }
    ASSERT_TRUE(fake.direct("crash"));
    ASSERT_TRUE(fake.host->wait_for(exited_line, 3, 2s));
    std::string gave_up;
    Event(Event::Error{std::string(self_end_gave_up_text)}).serialize(gave_up);
    EXPECT_TRUE(fake.host->wait_for(gave_up, 1, 2s));
    std::this_thread::sleep_for(1500ms);
    EXPECT_FALSE(fake.running());
    EXPECT_EQ(fake.pid_now(), pid) << "no renderer was started";
    EXPECT_EQ(last_event(*fake.app), Event(Event::Exited{}));
    EXPECT_TRUE(log.has(log::Level::Warn, "lumo::ctl", "壁纸进程自行结束(信号 SIGSEGV),一分钟内第 3 次,不再自动重启"));

    ASSERT_TRUE(send(*fake.app, Command::Status{}).has_value());
    EXPECT_NE(fake.wait_new_pid(pid), 0);
}

TEST(ControllerSelfEnds, ThreeWithinAMinuteStopTheRestartsAndExitTextsNameTheCause) {
    using std::chrono::seconds;
    const auto t0 = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    struct Case {
        std::vector<int> at;  // seconds
        std::vector<bool> allowed;
    };
    const Case cases[] = {
        {{0, 10, 20, 30}, {true, true, false, false}},
        {{0, 59, 61, 62}, {true, true, true, false}},
        {{0, 60, 120}, {true, true, true}},
    };
    for (const auto& c : cases) {
        SelfEnds ends;
        std::vector<bool> allowed;
        for (const int at : c.at) allowed.push_back(ends.count_and_allow(t0 + seconds(at)));
        EXPECT_EQ(allowed, c.allowed) << ::testing::PrintToString(c.at);
    }
    EXPECT_EQ(exit_text(sys::ExitStatus{.code = 3}), "退出码 3");
    EXPECT_EQ(exit_text(sys::ExitStatus{.signal = SIGSEGV}), "信号 SIGSEGV");
    EXPECT_EQ(exit_text(std::nullopt), "状态未知");
}

// A renderer the system is ending closes its pipes before it can be waited for: a command sent
// once the page has heard `exited` starts a new renderer instead of failing on the old pipe.
TEST(Controller, ARendererWhosePipesHaveClosedIsGoneBeforeItCanBeWaitedFor) {
    LUMO_REQUIRE_FAKE();
    FakeApp fake;
    ASSERT_TRUE(send(*fake.app, Command::Status{}).has_value());
    const pid_t first = fake.wait_new_pid(0);
    ASSERT_NE(first, 0);
    ASSERT_TRUE(fake.direct("close-and-linger 3000"));
    ASSERT_TRUE(fake.host->wait_for(exited_line));

    const auto sent = send(*fake.app, Command::Pause{});
    ASSERT_TRUE(sent.has_value()) << sent.error().message();
    const pid_t second = fake.wait_new_pid(first);
    ASSERT_NE(second, 0);
    EXPECT_NE(second, first);
    EXPECT_TRUE(process_gone(first));
    EXPECT_TRUE(fake.host->wait_for(ready_line, 2));
}

TEST(Controller, ARendererAnsweringQuitIsExitedTwiceAndExitedIsKept) {
    LUMO_REQUIRE_FAKE();
    FakeApp fake;
    ASSERT_TRUE(send(*fake.app, Command::Quit{}).has_value());
    ASSERT_TRUE(fake.host->wait_for(exited_line, 2));
    EXPECT_EQ(last_event(*fake.app), Event(Event::Exited{}));
    EXPECT_TRUE(fake.wait_pumps_done());
    EXPECT_EQ(fake.host->count(exited_line), 2u);
    EXPECT_EQ(fake.received().back(), line_of(Command::Quit{}));
}

TEST(Controller, RestartKillsARendererIgnoringQuitAfterItsPollingAndForgetsTheLastEvent) {
    LUMO_REQUIRE_FAKE();
    FakeApp fake;
    const pid_t pid = start_playing(fake);
    ASSERT_NE(pid, 0);
    ASSERT_TRUE(fake.direct("ignore-quit"));
    ASSERT_TRUE(fake.direct(R"(line {"event":"detached"})"));
    ASSERT_TRUE(fake.host->wait_for(R"({"event":"detached"})"));

    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(restart(*fake.app).has_value());
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, 650ms);
    EXPECT_LT(took, 3s);
    EXPECT_TRUE(process_gone(pid));
    EXPECT_FALSE(fake.running());
    EXPECT_EQ(fake.received().back(), line_of(Command::Quit{}));
    EXPECT_EQ(last_event(*fake.app), std::nullopt);
    EXPECT_TRUE(fake.host->wait_for(exited_line));
    // Nothing to restore: no new renderer.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(fake.pid_now(), pid);
}

TEST(Controller, RestartWithNoRendererWritesNoQuitAndStartsNone) {
    LUMO_REQUIRE_FAKE();
    FakeApp fake;
    {
        std::lock_guard lock(fake.app->state().last_event_lock);
        fake.app->state().last_event = Event::Unloaded{};
    }
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(restart(*fake.app).has_value());
    EXPECT_GE(std::chrono::steady_clock::now() - start, 150ms);
    EXPECT_EQ(last_event(*fake.app), std::nullopt);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(fake.pid_now(), 0);
    EXPECT_TRUE(fake.received().empty());
}

TEST(Controller, AfterExitNoRendererIsLeftAndNoneStartsAgain) {
    LUMO_REQUIRE_FAKE();
    FakeApp fake;
    const pid_t pid = start_playing(fake);
    ASSERT_NE(pid, 0);
    on_exit(*fake.app);
    // Killed at once after its `quit`, and reaped.
    EXPECT_TRUE(process_gone(pid));

    // A pump advancing the playlist at this moment sends from its own thread.
    Result<void> late;
    std::thread([&] { late = send(*fake.app, Command::Pause{}); }).join();
    ASSERT_FALSE(late.has_value());
    EXPECT_EQ(late.error().message(), "壁纸进程未运行");
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(fake.pid_now(), pid);
    EXPECT_FALSE(fake.running());
    on_exit(*fake.app);  // a second exit finds nothing to do
}

// A renderer that stops reading would hold every send under the child-slot lock: past the
// deadline it is killed, the send fails, and the next send starts a new one.
TEST(Controller, ARendererThatStopsReadingIsKilledAtTheWriteDeadline) {
    LUMO_REQUIRE_FAKE();
    FakeApp fake;
    ASSERT_TRUE(send(*fake.app, Command::Status{}).has_value());
    const pid_t pid = fake.wait_new_pid(0);
    ASSERT_NE(pid, 0);
    ASSERT_TRUE(fake.direct("stop-reading"));
    ASSERT_TRUE(fake.direct(R"(line {"event":"detached"})"));
    ASSERT_TRUE(fake.host->wait_for(R"({"event":"detached"})"));

    LoadCommand load;
    load.path = std::string(256 * 1024, 'p');  // more than the pipe holds
    const auto start = std::chrono::steady_clock::now();
    const auto sent = send(*fake.app, Command(load));
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(sent.has_value());
    EXPECT_EQ(sent.error().message(), "壁纸进程无响应");
    EXPECT_GE(took, 2s);
    EXPECT_LT(took, 5s);
    EXPECT_TRUE(process_gone(pid));
    EXPECT_TRUE(fake.host->wait_for(exited_line));

    ASSERT_TRUE(send(*fake.app, Command::Pause{}).has_value());
    EXPECT_NE(fake.wait_new_pid(pid), 0);
}

} // namespace
} // namespace lumo::ctl
