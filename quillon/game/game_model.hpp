#pragma once
// The whole automatic play of one beatmap under a mod set, simulated once ahead of time and held
// as plain data that the drawers sample by time: the objects with their colours and judgements,
// the score, accuracy, combo, health and hit-error timelines, the marks drawn on the playfield,
// the input-overlay counts, the snapshots on the time grid and, when asked for, performance
// points. Nothing changes it after `build` but `apply_combo_colours`.

#include "pellory/health.hpp"
#include "pellory/hit_result.hpp"
#include "pellory/snapshot.hpp"
#include "platform/sys/error.hpp"
#include "platform/sys/step_timer.hpp"
#include "quillon/game/game_object.hpp"
#include "tarnwick/beatmap.hpp"
#include "tarnwick/mods.hpp"
#include "tarnwick/samples.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillon {

namespace skin {
class SkinProvider;
}

using Snapshot = pellory::Snapshot;

struct ScorePoint {
    double time = 0.0;  // never below an earlier point's
    std::int64_t standardised = 0;
    std::int64_t classic = 0;
    double accuracy = 1.0;
    std::uint32_t combo = 0;
};

struct HitErrorPoint {
    double time = 0.0;   // never below an earlier point's
    double error = 0.0;  // ms of played time: the offset over the clock rate
    double unstable_rate = 0.0;
    double mean_error = 0.0;
    std::uint8_t result = 0;
};

// A judgement drawn on the playfield (a hit burst).
struct JudgementMark {
    double time = 0.0;
    Vec2 position{};
    std::int64_t standardised = 0;
    std::int64_t classic = 0;
    double accuracy = 1.0;
    float scale = 1.0f;
    std::uint32_t combo = 0;
    std::uint8_t result = 0;
    bool small = false;
};

// A circle or slider-head judgement with the click that earned it.
struct JudgementRecord {
    double time = 0.0;
    double offset = 0.0;
    Vec2 object_position;
    Vec2 click_position;
    float radius = 0.0f;
    std::optional<Vec2> previous_position;
    std::uint8_t result = 0;

    friend bool operator==(const JudgementRecord&, const JudgementRecord&) = default;
};

// Presses so far of each input-overlay key, from `time` on.
struct KeyPressCount {
    double time = 0.0;
    std::uint32_t key1_presses = 0;
    std::uint32_t key2_presses = 0;
    std::uint32_t flag_presses = 0;
};

struct SpinnerBonusMark {
    std::uint64_t object_index = 0;
    double time = 0.0;
    bool large = false;
};

struct SpinnerMaxMark {
    std::uint64_t object_index = 0;
    double time = 0.0;
};

struct DisplayMetadata {
    std::string title;
    std::string artist;
    std::string version;
    std::string creator;
};

// Total, aim, speed, accuracy, flashlight bonus and reading pp of the play, then the same six
// for a perfect play.
using PerformanceSummary = std::array<double, 12>;

// The mods of the play as the results panel shows them, one flag each, taken from the mod bits
// before the model keeps only those it honours.
struct DisplayMods {
    bool no_fail = false;
    bool easy = false;
    bool hidden = false;
    bool hard_rock = false;
    bool sudden_death = false;
    bool perfect = false;
    bool double_time = false;
    bool half_time = false;
    bool nightcore = false;
    bool flashlight = false;
    bool spun_out = false;
    bool score_v2 = false;
    bool touch_device = false;
    bool classic = false;

    friend bool operator==(const DisplayMods&, const DisplayMods&) = default;
};

// Every flag whose osu! mod bit is set in `mods`.
DisplayMods display_mods(tarnwick::Mods mods);

using ResultCounts = std::vector<std::pair<std::uint8_t, std::uint32_t>>;
using TimedValues = std::vector<std::pair<double, double>>;

struct GameModel {
    std::optional<PerformanceSummary> performance;
    std::vector<ScorePoint> score_timeline;
    std::vector<HitErrorPoint> hit_errors;
    std::vector<GameObject> objects;
    std::vector<JudgementMark> judgement_marks;
    std::vector<Snapshot> snapshots;  // sorted by time, from time 0
    std::vector<Rgba> combo_colours;  // the beatmap's, or the six defaults
    std::vector<tarnwick::BreakPeriod> breaks;
    pellory::HealthTimeline health;
    std::vector<SpinnerBonusMark> spinner_bonus_marks;
    std::vector<SpinnerMaxMark> spinner_max_marks;
    std::vector<KeyPressCount> key_press_counts;
    std::string player_name;
    ResultCounts result_counts;
    ResultCounts max_result_counts;
    DisplayMetadata metadata;
    std::vector<tarnwick::SamplePoint> sample_points;
    std::vector<tarnwick::HitObjectSamples> hit_samples;
    TimedValues aim_curve;
    TimedValues speed_curve;
    TimedValues reading_curve;
    std::vector<JudgementRecord> judgement_records;
    TimedValues pp_timeline;
    std::vector<double> miss_times;
    std::optional<std::string> audio_filename;
    std::optional<std::string> background;
    tarnwick::ModSettings mods;
    DisplayMods display_mods;
    // When the play happened, in 100 ns ticks since 0001-01-01 00:00 UTC. The builder has no
    // play time, so it leaves this empty.
    std::optional<std::int64_t> played_at;
    double great_window = 0.0;
    double ok_window = 0.0;
    double meh_window = 0.0;
    double clock_rate = 1.0;
    std::int64_t standardised_score = 0;
    std::int64_t classic_score = 0;
    double accuracy = 1.0;
    double star_rating = std::numeric_limits<double>::quiet_NaN();
    double final_pp = std::numeric_limits<double>::quiet_NaN();
    double perfect_pp = std::numeric_limits<double>::quiet_NaN();
    std::uint64_t first_playable_index = 0;
    std::uint32_t max_combo = 0;
    std::uint32_t max_possible_combo = 0;
    bool has_map_colours = false;
    bool nightcore = false;
    bool letterbox_in_breaks = false;
    bool hidden = false;

    // Plays the .osu text under `mods` (only Easy, Hidden, Hard Rock, Double Time, Half Time and
    // Nightcore count). Performance points are computed only `with_pp`, which is slow.
    // Shares nothing mutable: any thread may build. `steps`, when given, times the stages
    // ("read", "process", "game model", "pp").
    static lumo::Result<GameModel> build(std::string_view text, tarnwick::Mods mods, bool force_hidden,
                                         bool with_pp, lumo::sys::StepTimer* steps = nullptr);
    static lumo::Result<GameModel> load(const std::filesystem::path& path, tarnwick::Mods mods, bool force_hidden,
                                        bool with_pp, lumo::sys::StepTimer* steps = nullptr);

    // Recolours the objects from the skin's combo colours, or from the model's own when the skin
    // has none or the map has colours and `force_skin_colours` is off.
    void apply_combo_colours(const skin::SkinProvider& skin, bool force_skin_colours);

    // The play at time `t`: the snapshot in force, its cursor moved towards the next one. Nothing
    // when there are no snapshots.
    std::optional<Snapshot> snapshot_at(double t) const;
};

// The mod bits the model honours.
inline constexpr tarnwick::Mods model_mod_mask = 0x35a;

// The built-in colours of a map without [Colours].
const std::vector<Rgba>& default_combo_colours();

} // namespace quillon
