/*
 * Builds lists of names in order of preference. load_sample takes the first name that is found, so
 * moving an entry changes which file wins. A custom file name that is not empty replaces the set
 * and sample names in both lists, while an empty one is treated as absent.
 */
#include "quillon/hitsound/sample_names.hpp"

namespace quillon::hitsound {

namespace {

constexpr std::string_view max_suffix = "-max";

std::vector<std::string> custom_file_candidates(const std::string& file_name) {
    std::vector<std::string> out{file_name};
    // "hit.v2.wav" also gives "hit.v2". A name whose only dot comes first, such as ".wav", gets no
    // shortened entry.
    if (const auto dot = file_name.rfind('.'); dot != std::string::npos && dot != 0) {
        out.push_back(file_name.substr(0, dot));
    }
    out.emplace_back("normal-hitnormal");
    out.emplace_back("hitnormal");
    return out;
}

std::string joined(std::string_view set, std::string_view sample) {
    std::string out(set);
    out += '-';
    out += sample;
    return out;
}

} // namespace

// A true result guarantees at least 4 characters, which callers rely on when they cut the suffix
// off.
bool has_max_suffix(std::string_view sample) { return sample.size() > 3 && sample.ends_with(max_suffix); }

std::vector<std::string> beatmap_sample_candidates(std::string_view set, std::string_view sample,
                                                   int custom_index, const std::optional<std::string>& file_name) {
    if (file_name && !file_name->empty()) return custom_file_candidates(*file_name);
    if (sample == "combobreak") return {"combobreak"};
    if (custom_index <= 0) return {};
    std::string numbered = joined(set, sample);
    // Index 1 goes without a number: "soft-hitclap" for 1, "soft-hitclap3" for 3.
    if (custom_index >= 2) numbered += std::to_string(custom_index);
    return {std::move(numbered), std::string(sample)};
}

std::vector<std::string> skin_sample_candidates(std::string_view set, std::string_view sample,
                                                const std::optional<std::string>& file_name) {
    if (file_name && !file_name->empty()) return custom_file_candidates(*file_name);
    if (sample == "combobreak") return {"Gameplay/combobreak"};
    std::vector<std::string> out{"Gameplay/" + joined(set, sample), "Gameplay/" + std::string(sample)};
    // The stem's names come last, so a skin's own "-max" sample wins over the plain one.
    if (has_max_suffix(sample)) {
        const auto stem = sample.substr(0, sample.size() - max_suffix.size());
        out.push_back("Gameplay/" + joined(set, stem));
        out.push_back("Gameplay/" + std::string(stem));
    }
    return out;
}

} // namespace quillon::hitsound
