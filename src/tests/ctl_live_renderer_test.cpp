// The controller with the real renderer, `lumo --wallpaper --preview 320x180`, in a private X
// server: started by the first command, playing the demo set, killed from outside and playing it
// again a second later in a new renderer.

#include "platform/sys/run_to_end.hpp"
#include "src/ctl/playback_restore.hpp"
#include "src/ctl/renderer_process.hpp"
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

} // namespace
} // namespace lumo::ctl
