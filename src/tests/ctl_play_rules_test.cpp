// The pure rules a `load` is shaped by: the upscale text and the monitor chosen.

#include "src/ctl/monitor_rect.hpp"
#include "src/ctl/upscale_spec.hpp"

#include <gtest/gtest.h>

namespace lumo::ctl {
namespace {

TEST(CtlPlayRules, UpscaleSpec) {
    const struct {
        std::string mode, quality, want;
    } cases[] = {
        {"anime4k", "l", "anime4k-l"},     {"anime4k", "m", "anime4k"},         {"anime4k", "s", "anime4k-s"},
        {"anime4k", "vl", "anime4k-vl"},   {"anime4k_x", "ul", "anime4k_x-ul"}, {"anime4k", "xl", "anime4k"},
        {"anime4", "l", "anime4"},         {"fsr", "l", "fsr"},                 {"", "l", ""},
        {"Anime4k", "l", "Anime4k"},       {"off", "m", "off"},
    };
    for (const auto& c : cases) EXPECT_EQ(upscale_spec(c.mode, c.quality), c.want) << c.mode << "/" << c.quality;
}

TEST(CtlPlayRules, MonitorRect) {
    using desktop::MonitorRecord;
    const std::vector<MonitorRecord> two_primaries{
        {"HDMI-1", -1920, 0, 1920, 1080, false}, {"DP-1", 0, 0, 2560, 1440, true}, {"DP-2", 2560, 0, 1280, 1024, true}};
    const std::vector<MonitorRecord> no_primary{{"VGA-1", 0, 0, 1024, 768, false}, {"VGA-2", 1024, 0, 800, 600, false}};
    using Rect = std::optional<std::vector<std::int32_t>>;
    const struct {
        std::optional<std::string_view> name;
        const std::vector<MonitorRecord>* monitors;
        Rect want;
    } cases[] = {
        {"HDMI-1", &two_primaries, std::vector<std::int32_t>{-1920, 0, 1920, 1080}},
        {"DP-2", &two_primaries, std::vector<std::int32_t>{2560, 0, 1280, 1024}},
        {std::nullopt, &two_primaries, std::vector<std::int32_t>{0, 0, 2560, 1440}},  // the first primary
        {"hdmi-1", &two_primaries, std::vector<std::int32_t>{0, 0, 2560, 1440}},      // names are exact
        {"", &two_primaries, std::vector<std::int32_t>{0, 0, 2560, 1440}},
        {"VGA-9", &no_primary, std::vector<std::int32_t>{0, 0, 1024, 768}},  // no primary: the first
        {"VGA-2", &no_primary, std::vector<std::int32_t>{1024, 0, 800, 600}},
    };
    for (const auto& c : cases) EXPECT_EQ(monitor_rect(c.name, *c.monitors), c.want) << c.name.value_or("(none)");
    EXPECT_EQ(monitor_rect("DP-1", std::vector<MonitorRecord>{}), std::nullopt);
}

} // namespace
} // namespace lumo::ctl
