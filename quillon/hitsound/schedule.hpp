#pragma once
// The one-shot hitsounds of a finished automatic play: every sample it fires, at the time the
// play was judged, with set, index, volume and the playfield x the pan comes from.

#include "quillon/game/game_model.hpp"
#include "quillon/hitsound/hit_samples.hpp"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillon::hitsound {

struct HitsoundEvent {
    std::optional<std::string> file_name;
    std::string_view sample_name;  // static text
    std::string_view sample_set;   // "normal", "soft" or "drum"
    double time = 0.0;             // ms
    std::int32_t custom_index = 0;
    std::int32_t volume = 100;
    float x = 256.0f;

    friend bool operator==(const HitsoundEvent&, const HitsoundEvent&) = default;
};

// The beatmap's hit samples: its sample points and one record per model object.
struct BeatmapSamples {
    std::span<const SamplePoint> sample_points;
    std::span<const HitObjectSamples> hit_samples;
};

struct HitSampleInfo {
    std::string sample_name;
    std::string sample_set;
    std::optional<std::string> custom_index;  // decimal, only for indices above 1
};

// The events timed within [from, to], in production order: objects in order (a slider's head,
// parts, end; a spinner's completion, bonus, max), combo breaks last. Empty when the record
// count differs from the object count.
std::vector<HitsoundEvent> collect_events(const GameModel& model, BeatmapSamples samples, double from, double to);

// Every event of the play, stably sorted by time.
std::vector<HitsoundEvent> build_schedule(const GameModel& model, BeatmapSamples samples);

// The "hit…" samples of the whole play, grouped by equal microsecond among neighbours.
std::vector<std::pair<std::vector<HitSampleInfo>, double>> custom_sample_names(const GameModel& model);

// The spans in which the slider's ball was followed, from the snapshots.
std::vector<std::pair<double, double>> tracking_runs(std::span<const Snapshot> snapshots, const GameObject& slider);

// Whether a stored result makes a sound (judged, and not a miss of any kind or None).
bool sounds(std::uint8_t result);

} // namespace quillon::hitsound
