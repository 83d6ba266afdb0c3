#pragma once
// A named sample as WAV bytes: the beatmap folder first, then a skin folder, then the built-in set.

#include "quillon/hitsound/folder_files.hpp"
#include "quillon/skin/skin.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillon::hitsound {

// A custom file is asked for as ("normal", "hitnormal", 1, its name). A file found in the
// beatmap or skin that cannot be used silences the sample; it does not fall through.
std::optional<std::vector<std::uint8_t>> load_sample(std::string_view set, std::string_view sample,
                                                     std::int32_t custom_index,
                                                     const std::optional<std::string>& file_name,
                                                     const SampleLookup* beatmap, const skin::SkinProvider& skin);

} // namespace quillon::hitsound
