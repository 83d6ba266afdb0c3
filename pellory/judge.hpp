#pragma once
// The judge of one play: what every hit object of a beatmap earned from one replay. This holds
// its set-up (hit windows, mod multiplier, per-object state, the orders the run walks) and the
// single door through which judgements enter the score.

#include "pellory/health.hpp"
#include "pellory/hit_result.hpp"
#include "pellory/replay_frame.hpp"
#include "pellory/score.hpp"
#include "pellory/snapshot.hpp"
#include "platform/sys/error.hpp"
#include "tarnwick/mods.hpp"
#include "tarnwick/process.hpp"

#include <cstdint>
#include <optional>
#include <span>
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

// The longest play the judge accepts, from the lead-in to the end of the last object: a map whose
// times are not finite or span more than this is refused before it is run.
inline constexpr double max_play_span_ms = 24.0 * 60.0 * 60.0 * 1000.0;

// The grid the play is sampled on: 60 steps a second.
inline constexpr double grid_step = 16.666666666666668;
inline constexpr std::uint64_t max_grid_steps = 50'000'000;

// Refuses objects the run cannot play: times that are not finite, a play longer than
// `max_play_span_ms`, or a slider without a head and a tail.
lumo::Result<void> check_playable(std::span<const tarnwick::HitObject> objects);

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

    // Plays the frames (sorted by time) against the objects: every judgement, the snapshots on
    // the time grid, then the health timeline. Called once, right after `create`.
    lumo::Result<void> run(std::span<const ReplayFrame> frames);

    // Slider parts and the ball.
    void judge_slider_part(std::size_t object, std::size_t part, HitResult result, double time, HitResult best,
                           bool timed, std::string label);
    void miss_part(std::size_t object, std::size_t part, double time);
    bool cursor_on_ball(std::size_t object, double time, bool follow) const;
    tarnwick::Vec2 ball_position(std::size_t object, double time) const;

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

    void press(std::uint8_t key, double c, std::size_t& first_open);
    bool check_hittable(std::size_t target, double c) const;
    void miss_earlier_objects(std::size_t hit_object, double c, std::size_t first_open);
    void update_circle(std::size_t object, double c);
    void update_slider(std::size_t object, double c);
    void head_follow_up(std::size_t object, double c);
    void update_spinner(std::size_t object, double c);
    void append_smax(std::size_t object, double c);
    bool slider_has_valid_key(std::size_t object, double c);
    bool completely_judged(std::size_t object) const;
    bool is_done(std::size_t object, double c) const;
    bool press_done(std::size_t object) const;
};

} // namespace pellory
