// The controller with the real renderer, `lumo --wallpaper --preview 320x180`, in a private X
// server: started by the first command, playing the demo set, killed from outside and playing it
// again a second later in a new renderer; the demo on and on past its end, and ▶ after an end;
// a playlist of both sources after 重启壁纸, through three track ends.

#include "platform/sys/run_to_end.hpp"
#include "src/ctl/library_cache.hpp"
#include "src/ctl/play_toggle.hpp"
#include "src/ctl/playback_restore.hpp"
#include "src/ctl/renderer_process.hpp"
#include "src/shell/demo.hpp"
#include "src/tests/ctl_play_support.hpp"
#include "src/tests/ctl_support.hpp"
#include "tools/testing/lumo_process.hpp"
#include "tools/testing/screenshot.hpp"
#include "tools/testing/xvfb.hpp"

#include <gtest/gtest.h>

#include <signal.h>

namespace lumo::ctl {
namespace {

using namespace std::chrono_literals;

#ifdef LUMO_SANITIZED
constexpr auto load_time = 60s;
#else
constexpr auto load_time = 20s;
#endif

TEST(ControllerLive, TheRealRendererStartsPlaysTheDemoAndIsStartedAgainAfterAKill) {
    LUMO_REQUIRE_LUMO();
    LUMO_REQUIRE_PROGRAM("ffmpeg");
    LUMO_PRIVATE_XVFB(x, "320x180x24");
    testing::TempDir temp;
    const auto demo = temp.path() / "demo";
    const auto made = sys::run_to_end({"bash", "tools/demo/make-demo", demo.string()}, sys::RunLimits{.max_bytes = 1 << 16, .deadline = 60s});
    ASSERT_TRUE(made.has_value() && made->status.success()) << (made ? made->err : made.error().message());
    // The renderer inherits these: our X server, a private temporary folder, and no sound server.
    testing::ScopedEnv display("DISPLAY", x.display());
    testing::ScopedEnv tmp("TMPDIR", temp.path().string());
    testing::ScopedEnv pulse("PULSE_SERVER", "unix:/nonexistent/pulse");

    Settings settings = Settings::defaults();
    const auto path = demo / "Lumo - Demo (Lumo) [Normal].osu";
    settings.path = path.string();
    test::FakeApp live(settings, {"lumo", "--preview", "320x180"}, std::nullopt, testing::built_program("lumo"));
    LoadCommand load;
    load.path = path.string();
    ASSERT_TRUE(play_path(*live.app, path).has_value());
    ASSERT_TRUE(live.host->wait_kind<Event::Ready>(1, load_time));
    ASSERT_TRUE(live.host->wait_kind<Event::Loaded>(1, load_time));
    ASSERT_TRUE(live.host->wait_kind<Event::Status>(1, load_time));
    const auto events = live.host->events();
    EXPECT_EQ(Event::deserialize(events.front()).value(), Event(Event::Ready{320, 180, 1}));
    for (const auto& line : events) {
        const auto event = Event::deserialize(line);
        ASSERT_TRUE(event.has_value()) << line;
        if (const auto* loaded = event->get_if<Event::Loaded>()) {
            EXPECT_EQ(loaded->path, load.path);
        }
        EXPECT_EQ(event->get_if<Event::Error>(), nullptr) << line;
    }

    if (const char* out = std::getenv("LUMO_SCREENSHOT_DIR")) {
        testing::grab_screen_png(x.display(), 0, 0, 320, 180, std::filesystem::path(out) / "controller_live.png");
    }

    // Killed from outside: not running within 2 s, and the same track playing again in a new
    // renderer within 5 s, with no command of ours.
    const pid_t first = live.slot_pid();
    ASSERT_GT(first, 0);
    ASSERT_EQ(::kill(first, SIGKILL), 0);
    ASSERT_TRUE(live.host->wait_kind<Event::Exited>(1, 2s));
    {
        std::lock_guard lock(live.app->state().last_event_lock);
        EXPECT_EQ(live.app->state().last_event, Event(Event::Exited{}));
    }
    EXPECT_TRUE(test::process_gone(first));
    EXPECT_TRUE(live.host->wait_kind<Event::Ready>(2, 5s));
    EXPECT_TRUE(live.host->wait_kind<Event::Loaded>(2, 5s));
    EXPECT_NE(live.slot_pid(), first);
    std::size_t loads = 0;
    for (const auto& line : live.host->events()) {
        const auto event = Event::deserialize(line);
        if (const auto* loaded = event ? event->get_if<Event::Loaded>() : nullptr) {
            ++loads;
            EXPECT_EQ(loaded->path, load.path);
        }
    }
    EXPECT_EQ(loads, 2u);
}

// The demo set assembled in `folder`; its beatmap.
std::filesystem::path made_demo(const std::filesystem::path& folder) {
    const auto made = sys::run_to_end({"bash", "tools/demo/make-demo", folder.string()}, sys::RunLimits{.max_bytes = 1 << 16, .deadline = 60s});
    EXPECT_TRUE(made.has_value() && made->status.success()) << (made ? made->err : made.error().message());
    return folder / std::string(shell::demo_beatmap_name);
}

// Every event of one kind the renderer sent, in order.
template <class Kind>
std::vector<Kind> events_of(test::RecordingHost& host) {
    std::vector<Kind> out;
    for (const auto& line : host.events()) {
        const auto event = Event::deserialize(line);
        if (const auto* kind = event ? event->get_if<Kind>() : nullptr) out.push_back(*kind);
    }
    return out;
}

// Waits for a status of the renderer, after the first `after` of them, that `wanted` accepts.
template <class Wanted>
bool wait_status(test::RecordingHost& host, std::size_t after, Wanted wanted, std::chrono::milliseconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until) {
        const auto statuses = events_of<Event::Status>(host);
        for (std::size_t i = after; i < statuses.size(); ++i) {
            if (wanted(statuses[i])) return true;
        }
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

TEST(ControllerLive, TheDemoPlaysOnPastItsEndAndThePlayButtonPlaysAnEndedTrackAgain) {
    LUMO_REQUIRE_LUMO();
    LUMO_REQUIRE_PROGRAM("ffmpeg");
    LUMO_PRIVATE_XVFB(x, "320x180x24");
    testing::TempDir temp;
    const auto demo = made_demo(temp.path() / "demo");
    testing::ScopedEnv display("DISPLAY", x.display());
    testing::ScopedEnv tmp("TMPDIR", temp.path().string());
    testing::ScopedEnv pulse("PULSE_SERVER", "unix:/nonexistent/pulse");
    // A machine without osu!: nothing to find in these homes.
    testing::ScopedEnv home("HOME", (temp.path() / "home").string());
    testing::ScopedEnv data("XDG_DATA_HOME", (temp.path() / "data").string());
    testing::ScopedEnv config("XDG_CONFIG_HOME", (temp.path() / "config").string());
    testing::ScopedEnv wine("WINEPREFIX", std::nullopt);

    test::FakeApp live(Settings::defaults(), {"lumo", "--preview", "320x180"}, std::nullopt, testing::built_program("lumo"));
    const auto played = shell::play_demo_without_installation(*live.app, demo);
    ASSERT_TRUE(played.has_value() && *played);
    ASSERT_TRUE(live.host->wait_kind<Event::Loaded>(1, load_time));
    ASSERT_TRUE(live.host->wait_kind<Event::Status>(1, load_time));

    // Close to its end, then on from its start: no end reported, playing all along.
    ASSERT_TRUE(send(*live.app, Command{Command::Seek{1e9f}}).has_value());
    const std::size_t before_end = events_of<Event::Status>(*live.host).size();
    ASSERT_TRUE(wait_status(*live.host, before_end, [](const Event::Status& s) { return s.t_ms > 30000.0f; }, load_time));
    const std::size_t at_end = events_of<Event::Status>(*live.host).size();
    EXPECT_TRUE(wait_status(*live.host, at_end, [](const Event::Status& s) { return s.playing && s.t_ms < 5000.0f; }, 10s))
        << "the demo did not start again";
    EXPECT_EQ(live.host->count(R"({"event":"ended"})"), 0u);

    // Without the repetition (the loop switched off), the end stays; ▶ plays it from its start.
    ASSERT_TRUE(send(*live.app, Command{Command::SetLoop{false}}).has_value());
    ASSERT_TRUE(send(*live.app, Command{Command::Seek{1e9f}}).has_value());
    ASSERT_TRUE(live.host->wait_kind<Event::Ended>(1, load_time));
    const std::size_t ended = events_of<Event::Status>(*live.host).size();
    ASSERT_TRUE(toggle_play(*live.app).has_value());
    EXPECT_TRUE(wait_status(*live.host, ended, [](const Event::Status& s) { return s.playing && s.t_ms < 5000.0f; }, 10s))
        << "▶ after the end did not play the track again";
    EXPECT_EQ(events_of<Event::Loaded>(*live.host).size(), 1u) << "the track played on, not loaded again";
    for (const auto& line : live.host->events()) EXPECT_EQ(line.find(R"("event":"error")"), std::string::npos) << line;
}

// 重启壁纸 with osu!stable entries before, between and after the osu!lazer ones, osu!lazer the
// source: the restored track, then three track ends, each playing the next shown entry.
TEST(ControllerLive, AfterARestartThreeTrackEndsPlayTheShownEntriesInOrder) {
    LUMO_REQUIRE_LUMO();
    LUMO_REQUIRE_OSU_DATA();
    LUMO_PRIVATE_XVFB(x, "320x180x24");
    test::PlayWorld world;
    testing::ScopedEnv display("DISPLAY", x.display());
    testing::ScopedEnv tmp("TMPDIR", world.dir.path().string());
    testing::ScopedEnv pulse("PULSE_SERVER", "unix:/nonexistent/pulse");
    test::RecordedApp probe;
    const auto stable = load_library(*probe.app, "stable", false).value();
    const auto lazer = load_library(*probe.app, "lazer", false).value();
    const auto entry = [](const std::string& id) { return SavedTrack{id, std::nullopt, 0, "", "", 0.0}; };
    Settings settings = Settings::defaults();
    settings.storyboard = false;
    settings.playlist = {entry(stable->sets[0].id), entry(lazer->sets[0].id), entry(stable->sets[1].id),
                         entry(lazer->sets[1].id), entry(lazer->sets[2].id), entry(stable->sets[2].id)};
    settings.playlist_pos = 1;
    test::FakeApp live(settings, {"lumo", "--preview", "320x180"}, std::nullopt, testing::built_program("lumo"));

    const auto restored = restore_playback(*live.app);
    ASSERT_TRUE(restored.has_value() && *restored);
    ASSERT_TRUE(live.host->wait_kind<Event::Loaded>(1, load_time));
    ASSERT_TRUE(restart(*live.app).has_value());
    ASSERT_TRUE(live.host->wait_kind<Event::Loaded>(2, load_time));
    for (std::size_t end = 1; end <= 3; ++end) {
        SCOPED_TRACE("track end " + std::to_string(end));
        ASSERT_TRUE(send(*live.app, Command{Command::Seek{1e9f}}).has_value());
        ASSERT_TRUE(live.host->wait_kind<Event::Ended>(end, load_time));
        ASSERT_TRUE(live.host->wait_kind<Event::Loaded>(2 + end, load_time));
    }
    std::vector<std::string> played;
    for (const auto& e : live.host->emitted()) {
        if (e.event != "wall://track") continue;
        const auto at = e.payload.find("\"setId\":\"") + 9;
        played.push_back(e.payload.substr(at, e.payload.find('"', at) - at));
    }
    const auto& l = lazer->sets;
    EXPECT_EQ(played, (std::vector<std::string>{l[0].id, l[0].id, l[1].id, l[2].id, l[0].id}));
    EXPECT_EQ(events_of<Event::Error>(*live.host).size(), 0u);
    EXPECT_EQ(world.saved_settings().playlist.size(), 6u) << "no entry lost";
}

} // namespace
} // namespace lumo::ctl
