/*
 * Pins the rule that decides whether a log line passes, from its level, its target and an optional
 * threshold, and the reading of that threshold from text. Without a threshold the target's own
 * limit decides; with one, the target no longer matters. The checks call plain functions over
 * tables of cases, so no logger or file is involved.
 */
#include "src/logging/log_filter.hpp"

#include <gtest/gtest.h>

#include <array>

namespace {

using lumo::log::Level;
using lumo::logging::Threshold;

constexpr std::array all_levels = {Level::Error, Level::Warn, Level::Info, Level::Debug, Level::Trace};

TEST(LogFilter, TargetTable) {
    struct Case {
        Level level;
        const char* target;
        bool passes;
    };
    // A name covers a longer target only when a colon follows it: "lumo:x" passes at Info like
    // "lumo", while "lumox" falls to the default, which admits Warn but not Info. In the same way
    // "gpu" admits Error but not Warn, and "gpux" gets the default.
    const Case cases[] = {
        {Level::Info, "lumo::wall", true},        {Level::Debug, "lumo::wall", false},
        {Level::Info, "lumo", true},              {Level::Info, "lumox", false},
        {Level::Warn, "lumox", true},             {Level::Info, "lumo:x", true},
        {Level::Warn, "gpu", false},              {Level::Error, "gpu", true},
        {Level::Warn, "gpu::gles", false},        {Level::Error, "gpu::egl", true},
        {Level::Info, "gpux", false},             {Level::Warn, "gpux", true},
        {Level::Info, "pellory", false},          {Level::Warn, "pellory::engine", true},
        {Level::Info, "quillon::render", true},   {Level::Info, "sablemere", true},
        {Level::Info, "tarnwick::beatmap", true}, {Level::Info, "dornlet::table", true},
        {Level::Trace, "dornlet::table", false},  {Level::Info, "lumo::stable", true},
        {Level::Info, "", false},                 {Level::Error, "", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lumo::logging::passes(c.level, c.target, std::nullopt), c.passes)
            << c.target << " at level " << static_cast<int>(c.level);
    }
}

TEST(LogFilter, EnvironmentLevelReplacesTheTableForEveryTarget) {
    for (const char* target : {"lumo::wall", "gpu::gles", "pellory", "other"}) {
        for (const Level level : all_levels) {
            // The expectations lean on the numbering of the levels: Error is 1 and Debug is 4, so
            // a Debug threshold admits n up to 4 and drops Trace.
            const int n = static_cast<int>(level);
            EXPECT_EQ(lumo::logging::passes(level, target, Threshold::Debug), n <= 4) << target << n;
            EXPECT_FALSE(lumo::logging::passes(level, target, Threshold::Off)) << target << n;
            EXPECT_TRUE(lumo::logging::passes(level, target, Threshold::Trace)) << target << n;
            EXPECT_EQ(lumo::logging::passes(level, target, Threshold::Error), n == 1) << target << n;
        }
    }
}

TEST(LogFilter, LevelNamesFromTheEnvironment) {
    struct Case {
        const char* text;
        std::optional<Threshold> threshold;
    };
    // Only a whole level name counts, in either case; blanks, digits and target lists give
    // nullopt. The last case puts a non-ASCII letter before "nfo", which must not fold to "info".
    const Case cases[] = {
        {"off", Threshold::Off},     {"ERROR", Threshold::Error}, {"Warn", Threshold::Warn},
        {"info", Threshold::Info},   {"dEbUg", Threshold::Debug}, {"trace", Threshold::Trace},
        {"", std::nullopt},          {" info", std::nullopt},     {"info ", std::nullopt},
        {"info,lumo=trace", std::nullopt}, {"lumo=debug", std::nullopt}, {"3", std::nullopt},
        {"warning", std::nullopt},   {"\xC4\xB0nfo", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(lumo::logging::parse_threshold(c.text), c.threshold) << c.text;
}

} // namespace
