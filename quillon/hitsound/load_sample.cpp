/*
 * Finds one sample by trying three places in turn. The beatmap and a legacy skin are asked for
 * each candidate name, and the first name found ends the search with whatever read_sample_file
 * returns, even nothing. The built-in set answers only when no name was found, and its bytes are
 * copied so that the caller owns them.
 */
#include "quillon/hitsound/load_sample.hpp"

#include "quillon/hitsound/default_samples.hpp"
#include "quillon/hitsound/sample_file.hpp"
#include "quillon/hitsound/sample_names.hpp"

namespace quillon::hitsound {

std::optional<std::vector<std::uint8_t>> load_sample(std::string_view set, std::string_view sample,
                                                     std::int32_t custom_index,
                                                     const std::optional<std::string>& file_name,
                                                     const SampleLookup* beatmap, const skin::SkinProvider& skin) {
    if (beatmap != nullptr) {
        for (const auto& name : beatmap_sample_candidates(set, sample, custom_index, file_name)) {
            if (const auto path = beatmap->find(name)) return read_sample_file(*path);
        }
    }
    if (skin.is_legacy()) {
        for (const auto& name : skin_sample_candidates(set, sample, file_name)) {
            if (const auto path = skin.sample(name)) return read_sample_file(*path);
        }
    }
    std::optional<std::span<const std::uint8_t>> builtin;
    // Any file name that is set, even an empty one, ends at the plain normal hit.
    if (file_name) builtin = default_sample("normal", "hitnormal");
    else if (has_max_suffix(sample)) builtin = default_sample(set, sample.substr(0, sample.size() - 4));
    else builtin = default_sample(set, sample);
    if (!builtin) return std::nullopt;
    return std::vector<std::uint8_t>(builtin->begin(), builtin->end());
}

} // namespace quillon::hitsound
