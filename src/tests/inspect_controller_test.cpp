// lumo-inspect controller over the fake renderer: the directives that show a renderer's end, the
// pid in the slot after each step, and a renderer killed from outside replaced a second later.

#include "src/tests/ctl_support.hpp"
#include "tools/testing/child_process.hpp"
#include "tools/testing/require_tool.hpp"
#include "tools/testing/scoped_env.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

namespace lumo::ctl {
namespace {

using namespace std::chrono_literals;

TEST(InspectController, ShowsTheRenderersEndAndItsReplacement) {
    LUMO_REQUIRE_FAKE();
    const auto inspect = testing::built_program("lumo-inspect");
    LUMO_REQUIRE_PROGRAM(inspect.string());
    testing::TempDir dir;
    const auto script = dir.path() / "script.txt";
    std::ofstream(script) << "@quit\n@wait exited 3000\n@wait-exit 3000\n"
                             "set_volume {\"v\":0.5}\n@kill\n@wait exited 2000\nget_status {}\n@sleep 1500\n";
    testing::ChildProcess controller(
        inspect, {"controller", "--renderer", testing::built_program("lumo-fake-renderer").string(), "--script", script.string()},
        testing::environment_with({{"XDG_CONFIG_HOME", (dir.path() / "config").string()},
                                   {"XDG_DATA_HOME", (dir.path() / "data").string()},
                                   {"HOME", (dir.path() / "home").string()},
                                   {"LUMO_FAKE_RENDERER_DIR", std::nullopt},
                                   {"DISPLAY", std::nullopt}}));
    const auto out = controller.read_to_end(30s);
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(controller.wait_exit(5s), 0) << controller.stderr_text();
    const auto json = nlohmann::json::parse(*out, nullptr, false);
    ASSERT_FALSE(json.is_discarded()) << *out;
    const auto& steps = json["steps"];
    ASSERT_EQ(steps.size(), 8u) << *out;

    // `quit`: the renderer said `exited` and ended at once.
    EXPECT_EQ(steps[0]["sent"], true);
    EXPECT_EQ(steps[1]["found"], true);
    EXPECT_EQ(steps[2]["pid"], steps[0]["renderer_pid"]);
    EXPECT_EQ(steps[2]["ended"], true);
    EXPECT_LT(steps[2]["waited_ms"].get<long>(), 1000);

    // Killed from outside: not running, then a new renderer in the slot.
    const auto killed = steps[4]["killed"];
    ASSERT_TRUE(killed.is_number());
    EXPECT_EQ(killed, steps[3]["renderer_pid"]);
    EXPECT_EQ(steps[5]["found"], true);
    EXPECT_EQ(steps[6]["reply"], nlohmann::json({{"event", "exited"}}));
    ASSERT_TRUE(steps[7]["renderer_pid"].is_number()) << *out;
    EXPECT_NE(steps[7]["renderer_pid"], killed);
}

} // namespace
} // namespace lumo::ctl
