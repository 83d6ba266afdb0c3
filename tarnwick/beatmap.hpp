#pragma once
// The beatmap model and the reader of .osu text. The reader is pure: it takes the whole file as
// UTF-8 text and returns the beatmap or the message of the one error that stops it; whatever it
// does not understand it skips.

#include "platform/sys/error.hpp"
#include "tarnwick/hit_object.hpp"
#include "tarnwick/samples.hpp"
#include "tarnwick/text.hpp"
#include "tarnwick/timing.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

struct BeatmapDifficulty {
    float hp_drain_rate = 5.0f;
    float circle_size = 5.0f;
    float overall_difficulty = 5.0f;
    float approach_rate = 5.0f;
    float slider_multiplier = 1.4f;
    float slider_tick_rate = 1.0f;

    friend bool operator==(const BeatmapDifficulty&, const BeatmapDifficulty&) = default;
};

struct BreakPeriod {
    double start = 0.0;  // ms
    double end = 0.0;    // ms, never below start

    friend bool operator==(const BreakPeriod&, const BreakPeriod&) = default;
};

struct VideoEvent {
    std::string file_name;
    double start_offset = 0.0;  // ms

    friend bool operator==(const VideoEvent&, const VideoEvent&) = default;
};

struct ComboColour {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;

    friend bool operator==(const ComboColour&, const ComboColour&) = default;
};

struct Beatmap {
    // General
    std::optional<std::string> audio_filename;
    double audio_lead_in = 0.0;
    std::optional<double> preview_time;
    std::optional<double> countdown;
    std::optional<std::string> sample_set;
    std::optional<std::int32_t> sample_volume;  // 0..100
    float stack_leniency = 0.7f;
    std::uint8_t mode = 0;
    std::optional<bool> letterbox_in_breaks;
    std::optional<bool> widescreen_storyboard;
    std::optional<std::string> skin_preference;
    // Editor
    std::vector<double> bookmarks;
    double distance_spacing = 0.0;
    std::int32_t beat_divisor = 0;
    std::int32_t grid_size = 0;
    double timeline_zoom = 0.0;
    // Metadata
    std::string title;
    std::string title_unicode;
    std::string artist;
    std::string artist_unicode;
    std::string creator;
    std::string version;
    std::string source;
    std::vector<std::string> tags;
    std::int64_t beatmap_id = -1;
    std::int64_t beatmap_set_id = -1;

    BeatmapDifficulty difficulty;
    std::int32_t format_version = 14;
    // Events
    std::optional<std::string> background;
    std::optional<VideoEvent> video;
    std::vector<BreakPeriod> breaks;

    std::vector<TimingPoint> timing_points;          // sorted by time
    std::vector<DifficultyPoint> difficulty_points;  // sorted by time
    std::vector<ComboColour> combo_colours;          // file order
    std::vector<ParsedHitObject> hit_objects;        // sorted by start time
    std::vector<SamplePoint> sample_points;
    std::vector<HitObjectSamples> hit_samples;
};

lumo::Result<Beatmap> parse_beatmap(std::string_view text);

} // namespace tarnwick
