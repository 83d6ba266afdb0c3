#pragma once
// Small beatmaps written in the tests, the real maps of the shared fixtures, and their
// automatic play, judged.

#include "pellory/judge.hpp"
#include "pellory/snapshot.hpp"
#include "quillon/autoplay.hpp"
#include "tarnwick/beatmap.hpp"
#include "tarnwick/mod_difficulty.hpp"
#include "tarnwick/process.hpp"
#include "tools/testing/fixtures.hpp"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quillon::testing {

// Fixture maps and folders that several tests read.
inline const std::string beatmaps = "ppy-osu/osu.Game.Rulesets.Osu.Tests/Resources/Testing/Beatmaps/";
inline constexpr const char* renatus = "ppy-osu/osu.Game.Tests/Resources/Soleily - Renatus (Gamu) [Insane].osu";
inline constexpr const char* chocobo =
    "BeamPoints-OSU_BeatMaps/Songs/4392 Hyadain - Chocobo [no video]/Hyadain - Chocobo (mtmcl) [Black].osu";

inline std::string map_text(const std::string& objects, const std::string& difficulty = "",
                            const std::string& extra = "") {
    return "osu file format v14\n[General]\nMode: 0\n[Metadata]\nTitle:t\nArtist:a\nVersion:v\nCreator:c\n"
           "[Difficulty]\nSliderMultiplier:1.4\nSliderTickRate:1\n" +
           difficulty + "\n" + extra + "\n[TimingPoints]\n0,500,4,2,0,100,1,0\n[HitObjects]\n" + objects + "\n";
}

// The automatic play of `text` under `mods`, judged; nothing where any step refuses the map.
inline std::optional<pellory::Judge> judged_autoplay(const std::string& text, tarnwick::Mods mods = 0) {
    auto beatmap = tarnwick::parse_beatmap(text);
    if (!beatmap) return std::nullopt;
    const auto settings = tarnwick::check_replay_mods(mods);
    auto processed = tarnwick::process_under_mods(*beatmap, settings);
    if (!processed) return std::nullopt;
    const double preempt = processed->hit_objects.empty() ? 0.0 : processed->hit_objects.front().preempt;
    const auto frames = autoplay::generate(processed->hit_objects, preempt);
    auto judge = pellory::Judge::create(std::move(*processed), settings);
    if (!judge || !judge->run(frames)) return std::nullopt;
    return std::move(*judge);
}

// A snapshot of the play that holds nothing but its time.
inline pellory::Snapshot at(double t) {
    pellory::Snapshot s;
    s.time = t;
    return s;
}

// Every fixture .osu that reads as an osu!standard map.
inline std::vector<std::filesystem::path> standard_maps() {
    std::vector<std::filesystem::path> out;
    const auto root = lumo::testing::fixtures_dir();
    if (!std::filesystem::exists(root)) return out;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.path().extension() != ".osu") continue;
        if (tarnwick::parse_beatmap(lumo::testing::read_file(entry.path()))) out.push_back(entry.path());
    }
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace quillon::testing
