#pragma once
// The file names a sample is looked for under, in the beatmap folder and in a skin.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillon::hitsound {

// A custom file name: the name, the name without its extension, "normal-hitnormal",
// "hitnormal". Else "combobreak" for combo breaks; nothing for index 0 or below (the beatmap
// folder is not asked); else "<set>-<sample>[index]" (the index only from 2) and "<sample>".
std::vector<std::string> beatmap_sample_candidates(std::string_view set, std::string_view sample,
                                                   int custom_index, const std::optional<std::string>& file_name);

// A custom file name: the beatmap's names for it. Else "Gameplay/combobreak" for combo breaks;
// else "Gameplay/<set>-<sample>", "Gameplay/<sample>", and the same two for the stem of a name
// ending in "-max".
std::vector<std::string> skin_sample_candidates(std::string_view set, std::string_view sample,
                                                const std::optional<std::string>& file_name);

// True for a name longer than 3 characters that ends in "-max".
bool has_max_suffix(std::string_view sample);

} // namespace quillon::hitsound
