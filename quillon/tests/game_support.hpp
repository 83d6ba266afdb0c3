#pragma once
// Small beatmaps written in the tests, and the real maps of the shared fixtures.

#include "tarnwick/beatmap.hpp"
#include "tools/testing/fixtures.hpp"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace quillon::testing {

inline std::string map_text(const std::string& objects, const std::string& difficulty = "",
                            const std::string& extra = "") {
    return "osu file format v14\n[General]\nMode: 0\n[Metadata]\nTitle:t\nArtist:a\nVersion:v\nCreator:c\n"
           "[Difficulty]\nSliderMultiplier:1.4\nSliderTickRate:1\n" +
           difficulty + "\n" + extra + "\n[TimingPoints]\n0,500,4,2,0,100,1,0\n[HitObjects]\n" + objects + "\n";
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
