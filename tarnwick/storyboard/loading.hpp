#pragma once
// A beatmap's storyboard comes from two scripts: the Events section of the difficulty's own
// .osu file and, optionally, the set's .osb file that every difficulty shares.

#include "tarnwick/storyboard/limits.hpp"
#include "tarnwick/storyboard/model.hpp"

#include <filesystem>
#include <optional>
#include <string_view>

namespace tarnwick::storyboard {

struct LoadedStoryboard {
    Storyboard storyboard;
    std::filesystem::path folder; // holds the .osu file; video and image paths resolve against it
};

// Merges the beatmap's script with the set's. Nothing when the result has neither elements nor
// videos: the beatmap has no storyboard.
std::optional<Storyboard> parse_pair(std::string_view osu_text, std::optional<std::string_view> osb_text,
                                     bool drop_background_sprites, const Limits& limits = {});

// Reads the .osu file and the set's .osb from its folder (the one with the smallest name when
// there are several) and merges them. Nothing when the .osu file cannot be read as UTF-8 text
// or the beatmap has no storyboard.
std::optional<LoadedStoryboard> read_folder_scripts(const std::filesystem::path& osu_path,
                                                    bool drop_background_sprites, const Limits& limits = {});

} // namespace tarnwick::storyboard
