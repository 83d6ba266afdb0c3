// lumo-inspect load-profile: the renderer's own load drawn off-screen, its steps timed one after
// another up to the start of the music, after the first frame, for a cold run and a warm one.

#include "tools/testing/child_process.hpp"
#include "tools/testing/fixtures.hpp"
#include "tools/testing/require_tool.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace lumo::wall {
namespace {

using namespace std::chrono_literals;

std::vector<std::string> step_names(const nlohmann::json& run) {
    std::vector<std::string> names;
    for (const auto& step : run["steps"]) names.push_back(step["step"].get<std::string>());
    return names;
}

TEST(InspectLoadProfile, TimesEveryStepOfAColdAndAWarmLoadUpToTheFirstFrame) {
    const auto inspect = testing::built_program("lumo-inspect");
    LUMO_REQUIRE_PROGRAM(inspect.string());
    const auto map = testing::fixture("mezleca-osu-stuff/data/osu/Songs/2190181 glass beach - neon glow/"
                                      "glass beach - neon glow (Shiny Braixen) [insane].osu");
    LUMO_REQUIRE_FIXTURE(map);
    testing::ChildProcess tool(inspect, {"load-profile", map.string(), "--repeat", "2"},
                               testing::environment_with({{"DISPLAY", std::nullopt}}));
    const auto out = tool.read_to_end(120s);
    ASSERT_TRUE(out.has_value());
    ASSERT_EQ(tool.wait_exit(10s), 0) << tool.stderr_text();
    const auto json = nlohmann::json::parse(*out, nullptr, false);
    ASSERT_FALSE(json.is_discarded()) << *out;
    EXPECT_EQ(json["storyboard"], true);
    ASSERT_EQ(json["runs"].size(), 2u) << *out;

    // The set has a storyboard; performance points are off, so there is no "pp" step.
    const std::vector<std::string> expected = {
        "open",       "read",          "process",          "game model",         "skin",
        "hitsound schedule", "hitsound decoding", "black frame", "storyboard", "background",
        "surface",    "atlas",         "textures",      "storyboard sounds", "storyboard layer", "storyboard preload",
        "duration",   "first frame",   "music start"};
    for (const auto& run : json["runs"]) {
        EXPECT_EQ(run["loaded"], true) << run.dump();
        EXPECT_TRUE(run["error"].is_null());
        EXPECT_EQ(step_names(run), expected) << run.dump();
        double wall = 0;
        for (const auto& step : run["steps"]) {
            EXPECT_GE(step["wall_ms"].get<double>(), 0);
            EXPECT_GE(step["cpu_ms"].get<double>(), 0);
            wall += step["wall_ms"].get<double>();
        }
        EXPECT_NEAR(run["wall_ms"].get<double>(), wall, 0.01);
    }
}

TEST(InspectLoadProfile, ALoadThatFailsHasNoStepsAndItsError) {
    const auto inspect = testing::built_program("lumo-inspect");
    LUMO_REQUIRE_PROGRAM(inspect.string());
    testing::ChildProcess tool(inspect, {"load-profile", "/nonexistent/map.osu", "--storyboard", "0"},
                               testing::environment_with({{"DISPLAY", std::nullopt}}));
    const auto out = tool.read_to_end(60s);
    ASSERT_TRUE(out.has_value());
    ASSERT_EQ(tool.wait_exit(10s), 0) << tool.stderr_text();
    const auto json = nlohmann::json::parse(*out, nullptr, false);
    ASSERT_FALSE(json.is_discarded()) << *out;
    ASSERT_EQ(json["runs"].size(), 1u);
    EXPECT_EQ(json["runs"][0]["loaded"], false);
    EXPECT_TRUE(json["runs"][0]["error"].is_string());
    EXPECT_TRUE(json["runs"][0]["steps"].empty());
}

} // namespace
} // namespace lumo::wall
