#pragma once
// The values the hitsound code picks sounds from: the sample point of every timing line and,
// for every hit object, its hitsound bits and hit-sample fields (per node for sliders). Read
// from the lines of the .osu text by rules of their own, apart from the beatmap reader's.

#include <cstdint>
#include <optional>
#include <span>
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

// Reads the lines of one .osu text in order, as LineCursor cuts them. The beatmap reader hands
// it the lines it cuts for itself, so that the text is cut into lines only once.
class HitSampleReader {
public:
    void read_line(std::string_view line);
    // A line of the HitObjects section, without a comment, already cut at its commas: what
    // read_line does with the line there. The beatmap reader cuts each such line once for both.
    void read_hit_object(std::span<const std::string_view> fields);
    // Makes room for the samples of that many hit objects at once.
    void reserve(std::size_t hit_objects) { result_.hit_samples.reserve(hit_objects); }
    // What the lines gave, the hit samples sorted by start time.
    ResolvedSamples finish() &&;

private:
    enum class Section { Other, General, TimingPoints, HitObjects };

    void general(std::string_view line);
    void timing_point(std::string_view line);
    void slider(HitObjectSamples& s, std::span<const std::string_view> fields);

    ResolvedSamples result_;
    Section section_ = Section::Other;
    SampleSet default_set_ = SampleSet::Normal;
    std::int32_t default_volume_ = 100;
    std::uint64_t total_slides_ = 0;
    std::vector<std::string_view> fields_;
    std::vector<std::string_view> pieces_;
};

ResolvedSamples resolve_hit_samples(std::string_view text);

// Fills `target` from one colon-separated hit-sample field; with `banks_only` only the two sets.
void parse_hit_sample(std::string_view field, HitSample& target, bool banks_only);

} // namespace tarnwick
