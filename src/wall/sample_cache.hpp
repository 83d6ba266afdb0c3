#pragma once
// Sample file bytes kept for the life of the process, by the beatmap and skin they were found
// for: a sample that was not found is remembered as missing and not looked for again.

#include "quillon/hitsound/folder_files.hpp"
#include "quillon/skin/skin.hpp"
#include "src/wall/sample_key.hpp"

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace lumo::wall {

using SampleBytes = std::optional<std::vector<std::uint8_t>>;
// (context text, key text) → the bytes, or none for a sample that was not found.
using SampleCache = std::map<std::pair<std::string, std::string>, SampleBytes>;

// Above this many entries only the current beatmap's survive a load.
inline constexpr std::size_t sample_cache_limit = 192;

// "{skin folder}/{beatmap path}#bm{true|false}", the last for whether the beatmap's own samples count.
std::string sample_context(std::string_view skin_folder, std::string_view beatmap_path, bool beatmap_source);
// Beyond the limit, every entry whose context does not contain the beatmap path goes.
void prune_sample_cache(SampleCache& cache, std::string_view beatmap_path);
// The cached answer, else the loader's (stored, found or not).
SampleBytes cached_sample(SampleCache& cache, std::string_view skin_folder, std::string_view beatmap_path,
                          const SampleKey& key, const quillon::hitsound::SampleLookup* beatmap,
                          const quillon::skin::SkinProvider& skin);

} // namespace lumo::wall
