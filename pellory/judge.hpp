#pragma once
// The judge of one play: what every hit object of a beatmap earned from one replay. This holds
// its set-up (hit windows, mod multiplier, per-object state, the orders the run walks) and the
// single door through which judgements enter the score.

#include "pellory/health.hpp"
#include "pellory/hit_result.hpp"
#include "pellory/score.hpp"
#include "pellory/snapshot.hpp"
#include "platform/sys/error.hpp"
#include "tarnwick/mods.hpp"
#include "tarnwick/process.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pellory {

struct HitWindows {
    double great = 0.0;  // ms, half-widths around the object's time
    double ok = 0.0;
    double meh = 0.0;

    friend bool operator==(const HitWindows&, const HitWindows&) = default;
};

// From OD in beatmap time; the clock rate does not scale them.
HitWindows hit_windows(float overall_difficulty);
double score_multiplier(const tarnwick::ModSettings& mods);

struct SpinnerState {
    std::optional<float> last_angle;  // degrees
    double last_time = -std::numeric_limits<double>::infinity();
    std::uint64_t ticks_done = 0;
    std::int32_t full_spins = 0;
    float rotation = 0.0f;            // degrees
    float reference_rotation = 0.0f;
    float best_partial_turn = 0.0f;   // degrees
    std::int32_t spins_counted = 0;
    bool finished = false;
    bool spinning = false;
    std::uint8_t result = not_judged;
};

// Key numbers: 0 and 1 are the two keys; as a head key, 2 means no key has clicked the head yet.
inline constexpr std::uint8_t no_key = 2;

struct ObjectJudgeState {
    // Sliders only.
    std::optional<double> any_key_after;
    std::vector<std::uint8_t> held_keys;
    bool tracking = false;
    std::uint8_t head_key = no_key;
    std::vector<bool> part_judged;
    std::vector<std::uint8_t> part_results;
    std::vector<std::size_t> part_order;  // ticks, repeats, tail, head
    // Spinners only.
    std::optional<SpinnerState> spinner;

    bool judged = false;
    std::uint8_t result = not_judged;
};

struct Click {
    double time = 0.0;
    Cursor cursor;
};

// A part's best result (what a perfect play gets), the result of missing it, and whether it is
// timed.
struct PartResults {
    HitResult best;
    HitResult miss;
    bool timed;
};
PartResults slider_part_results(tarnwick::SliderEventKind kind);
// Spinner tick k: small bonus for the ticks a full clear needs, large bonus past them.
HitResult spinner_tick_best(std::uint64_t tick, std::int64_t spins_required);
// "head", "tick3", "repeat5", "tail".
std::string part_label(tarnwick::SliderEventKind kind, std::size_t part_index);

class Judge {
public:
    // Takes the processed beatmap's objects and breaks. Fails on a start time that is not a number:
    // the run's orders need comparable times.
    static lumo::Result<Judge> create(tarnwick::ProcessedBeatmap beatmap, const tarnwick::ModSettings& mods);

    // Feeds one judgement to the score and appends its event; returns the classic score.
    // `part` is the nested part (slider) or tick (spinner) index, absent for the whole object.
    std::int64_t record(std::size_t object, std::optional<std::size_t> part, HitResult best, HitResult result,
                        double time, double offset, bool timed, std::string label);

    // Runs a perfect play through the score to fix the maxima, then starts the score over.
    void compute_maxima();

    std::vector<tarnwick::HitObject> objects;
    std::vector<tarnwick::BreakPeriod> breaks;
    std::vector<bool> combo_end;
    ScoreState score;
    std::vector<ObjectJudgeState> states;
    std::vector<std::uint8_t> held_keys;
    std::vector<std::size_t> order_asc;
    std::vector<std::size_t> order_desc;
    std::vector<JudgeEvent> events;
    std::vector<Click> clicks;
    std::vector<Snapshot> snapshots;
    HealthTimeline health;
    double great_window = 0.0;
    double ok_window = 0.0;
    double meh_window = 0.0;
    double clock_rate = 1.0;
    double hp = 5.0;
    Cursor cursor;

private:
    Judge() = default;
    double reference_time(std::size_t object, std::optional<std::size_t> part) const;
};

} // namespace pellory
