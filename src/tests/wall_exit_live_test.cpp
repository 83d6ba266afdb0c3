// How soon the renderer process ends once it has said `exited`, on a private X server and sound
// server: after `quit` and after the end of its input, while a track plays, while a tempo copy is
// being made, and with a load still under way. The controller waits for it only briefly before it
// kills it.

#include "platform/audio/tests/pulse_daemon.hpp"
#include "tools/testing/fixtures.hpp"
#include "tools/testing/lumo_process.hpp"
#include "tools/testing/xvfb.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace lumo::wall {
namespace {

using namespace std::chrono_literals;
using audio::testing::PulseDaemon;
using lumo::testing::LumoRenderer;
namespace fs = std::filesystem;

#ifdef LUMO_SANITIZED
constexpr auto exit_load_time = 60s;
#else
constexpr auto exit_load_time = 20s;
#endif

fs::path renatus_for_exit() {
    return lumo::testing::fixture("ppy-osu/osu.Game.Tests/Resources/Archives/241526 Soleily - Renatus_virtual.osz");
}

std::string exit_test_load(float speed) {
    return fmt::format(R"({{"cmd":"load","path":"{}","diff":"insane","speed":{},"start":0}})", renatus_for_exit().string(), speed);
}

TEST(WallExitLive, TheProcessEndsSoonAfterItSaysExited) {
    LUMO_REQUIRE_LUMO();
    LUMO_REQUIRE_PROGRAM("pulseaudio");
    LUMO_REQUIRE_FIXTURE(renatus_for_exit());
    LUMO_PRIVATE_XVFB(x);
    PulseDaemon daemon({"alpha"});
    ASSERT_TRUE(daemon.ready());
    struct Case {
        const char* what;
        float speed;
        bool wait_for_loaded;
        bool quit;  // else the input ends
    };
    const Case cases[] = {
        {"quit while it plays", 1.0f, true, true},
        {"input ends while it plays", 1.0f, true, false},
        {"quit while the tempo copy is made", 1.5f, true, true},
        {"input ends while the tempo copy is made", 1.5f, true, false},
        {"quit during the load", 1.0f, false, true},
        {"input ends during the load", 1.0f, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LumoRenderer lumo({"--preview", "320x180"}, lumo::testing::environment_with({{"DISPLAY", x.display()}}));
        ASSERT_TRUE(lumo.write_line(exit_test_load(c.speed)));
        if (c.wait_for_loaded) {
            ASSERT_TRUE(lumo.read_until<Event::Loaded>(exit_load_time).has_value()) << lumo.stderr_text();
            ASSERT_TRUE(lumo.read_until<Event::Status>(3s).has_value()) << lumo.stderr_text();
        }
        if (c.quit) {
            ASSERT_TRUE(lumo.write_line(R"({"cmd":"quit"})"));
        } else {
            lumo.close_stdin();
        }
        ASSERT_TRUE(lumo.read_until<Event::Exited>(exit_load_time).has_value()) << lumo.stderr_text();
        const auto said = std::chrono::steady_clock::now();
        const auto code = lumo.wait_exit(5s);
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - said);
        EXPECT_EQ(code, 0) << lumo.stderr_text();
        EXPECT_LE(took, 300ms) << lumo.stderr_text();
    }
}

} // namespace
} // namespace lumo::wall
