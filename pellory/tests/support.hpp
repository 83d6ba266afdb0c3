/*
 * Turns a few object lines into a ready judge: map_text wraps them in a whole beatmap text,
 * processed parses and processes it, and judge_for creates the judge. A failing step is reported
 * as a test failure with its error message.
 */
#pragma once
// Judges built from small beatmaps written in the tests.

#include "pellory/judge.hpp"
#include "tarnwick/beatmap.hpp"
#include "tarnwick/process.hpp"

#include <gtest/gtest.h>

#include <string>

namespace pellory::testing {

inline std::string map_text(const std::string& objects, const std::string& difficulty = "",
                            const std::string& timing = "0,500,4,2,0,100,1,0") {
    // At 500 ms and 140 px a beat, a 280 px slider lasts 1000 ms. The caller's difficulty lines
    // come after the defaults, so SliderTickRate:4 follows the 1 it replaces.
    return "osu file format v14\n[General]\nMode: 0\n[Difficulty]\nSliderMultiplier:1.4\nSliderTickRate:1\n" +
           difficulty + "\n[TimingPoints]\n" + timing + "\n[HitObjects]\n" + objects + "\n";
}

inline tarnwick::ProcessedBeatmap processed(const std::string& text) {
    auto beatmap = tarnwick::parse_beatmap(text);
    EXPECT_TRUE(beatmap) << beatmap.error().message();
    auto map = tarnwick::process_beatmap(*beatmap, beatmap->difficulty, false);
    EXPECT_TRUE(map) << map.error().message();
    return std::move(*map);
}

// The mods go only to Judge::create; the map is processed with its own difficulty whatever they
// are.
inline Judge judge_for(const std::string& text, tarnwick::Mods mods = 0) {
    auto judge = Judge::create(processed(text), tarnwick::check_replay_mods(mods));
    EXPECT_TRUE(judge) << judge.error().message();
    return std::move(*judge);
}

} // namespace pellory::testing
