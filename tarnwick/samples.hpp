#pragma once
// The values the hitsound code picks sounds from: the sample point of every timing line and,
// for every hit object, its hitsound bits and hit-sample fields (per node for sliders). Read
// from the whole .osu text, apart from the beatmap reader.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

enum class SampleSet : std::uint8_t { Normal = 0, Soft = 1, Drum = 2 };

// In a HitSample, this set value means "none": the sample point's set applies.
inline constexpr std::uint8_t inherit_set = 255;

struct SamplePoint {
    double time = 0.0;  // ms
    std::int32_t custom_index = 0;
    std::int32_t volume = 100;  // 0..100
    SampleSet sample_set = SampleSet::Normal;

    friend bool operator==(const SamplePoint&, const SamplePoint&) = default;
};

struct HitSample {
    std::optional<std::string> file_name;
    std::int32_t custom_index = 0;   // 0: inherit
    std::int32_t volume = 0;         // 0: inherit
    std::uint8_t normal_set = inherit_set;    // a SampleSet value or inherit_set
    std::uint8_t addition_set = inherit_set;  // a SampleSet value or inherit_set

    friend bool operator==(const HitSample&, const HitSample&) = default;
};

struct HitObjectSamples {
    std::vector<std::uint8_t> node_sounds;  // sliders: per node (slides + 1); empty otherwise
    std::vector<HitSample> node_samples;    // sliders: per node; empty otherwise
    HitSample sample;
    double start_time = 0.0;  // ms, as written
    double end_time = 0.0;    // spinners: their end; others: the start
    std::uint32_t slides = 0;  // sliders: the slides field (1 when unreadable); others 0
    std::int64_t hitsound = 0;  // bit 1 whistle, bit 2 finish, bit 3 clap
};

struct ResolvedSamples {
    std::vector<SamplePoint> sample_points;   // file order
    std::vector<HitObjectSamples> hit_samples;  // sorted by start time, stable
};

ResolvedSamples resolve_hit_samples(std::string_view text);

// Fills `target` from one colon-separated hit-sample field; with `banks_only` only the two sets.
void parse_hit_sample(std::string_view field, HitSample& target, bool banks_only);

} // namespace tarnwick
