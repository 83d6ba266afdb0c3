// The controller with the real renderer, `lumo --wallpaper --preview 320x180`, in a private X
// server: started by the first command, playing the demo set, killed from outside and started
// again by the next command.

#include "platform/sys/run_to_end.hpp"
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

    test::FakeApp live(Settings::defaults(), {"lumo", "--preview", "320x180"}, std::nullopt, testing::built_program("lumo"));
    LoadCommand load;
    load.path = (demo / "Lumo - Demo (Lumo) [Normal].osu").string();
    ASSERT_TRUE(send(*live.app, Command(load)).has_value());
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

    const pid_t first = live.slot_pid();
    ASSERT_GT(first, 0);
    ASSERT_EQ(::kill(first, SIGKILL), 0);
    ASSERT_TRUE(live.host->wait_kind<Event::Exited>(1, 10s));

    // The renderer opens its window, and says `ready`, with its first track.
    ASSERT_TRUE(send(*live.app, Command(load)).has_value());
    EXPECT_TRUE(live.host->wait_kind<Event::Ready>(2, load_time));
    EXPECT_TRUE(live.host->wait_kind<Event::Loaded>(2, load_time));
    EXPECT_NE(live.slot_pid(), first);
    EXPECT_TRUE(test::process_gone(first));
}

} // namespace
} // namespace lumo::ctl
