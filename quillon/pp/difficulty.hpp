#pragma once
// Difficulty of a map under mods: the star rating and everything the performance formula needs.

#include "quillon/pp/difficulty_object.hpp"
#include "quillon/pp/skills.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace quillon::pp {

struct DifficultyAttributes {
    double star_rating = 0;
    // Ratings, in the units of the star rating, with what reading (AR, Hidden) and accuracy (OD,
    // length for flashlight) add to them.
    double aim = 0;
    double aim_no_sliders = 0;
    double speed = 0;
    double flashlight = 0;
    // Aim and speed without the reading share: what they rate with AR and Hidden left out.
    double aim_unread = 0;
    double speed_unread = 0;
    // Only weighed for plays with misses or unfollowed sliders; where skipped, the slider factor
    // is 1, the aim without sliders 0 and the counts 0.
    double slider_factor = 1;    // aim without slider travel over aim with it
    double aim_difficult_strain_count = 0;
    double speed_difficult_strain_count = 0;
    double aim_difficult_slider_count = 0;
    double speed_note_count = 0;
    // Clock-adjusted: what the map plays like.
    double approach_rate = 0;
    double overall_difficulty = 0;
    double drain_rate = 0;
    double great_hit_window = 0;  // half widths, ms
    double ok_hit_window = 0;
    double meh_hit_window = 0;
    std::uint32_t max_combo = 0;
    std::uint32_t circle_count = 0;
    std::uint32_t slider_count = 0;
    std::uint32_t spinner_count = 0;
    std::uint32_t large_tick_count = 0;  // ticks and repeats
    std::uint32_t mods = 0;

    [[nodiscard]] bool has(std::uint32_t bits) const { return (mods & bits) != 0; }
    [[nodiscard]] std::uint32_t object_count() const { return circle_count + slider_count + spinner_count; }
};

// Per-object strains (one value per object after the first), in object order.
struct Strains {
    std::vector<double> aim;
    std::vector<double> speed;
    std::vector<double> reading;
    std::vector<double> aim_no_sliders;
    std::vector<double> flashlight;  // empty without Flashlight
};

// The skills over a map, fed one object at a time: the state behind both the whole-map
// calculation and the gradual one. It keeps its own copy of the input.
class DifficultyState {
public:
    explicit DifficultyState(DifficultyInput input);
    DifficultyState(const DifficultyState&) = delete;
    DifficultyState& operator=(const DifficultyState&) = delete;

    [[nodiscard]] const DifficultyInput& input() const { return *input_; }
    [[nodiscard]] std::size_t object_count() const { return input_->objects.size(); }
    [[nodiscard]] std::size_t objects_done() const { return done_; }
    // Takes in the next `count` objects of the map (fewer at its end).
    void advance(std::size_t count);
    // The attributes of the objects taken in so far. The difficult-strain counts cost a pass over
    // every object's strains and the slider factor a second aim sum; `with_miss_weights` false
    // skips them.
    [[nodiscard]] DifficultyAttributes attributes(bool with_miss_weights = true) const;
    [[nodiscard]] Strains strains() const;

private:
    std::unique_ptr<const DifficultyInput> input_;
    DifficultyObjects objects_;
    Aim aim_{true};
    Aim aim_no_sliders_{false};
    Speed speed_;
    Reading reading_;
    std::optional<Flashlight> flashlight_;
    std::size_t done_ = 0;  // input objects taken in
    DifficultyAttributes counts_;
};

DifficultyAttributes calculate_difficulty(const DifficultyInput& input);
Strains calculate_strains(const DifficultyInput& input);

// Difficulty of a skill rating in performance units.
double difficulty_to_performance(double rating);
double flashlight_to_performance(double rating);
// The star rating of a map whose skills add up to `performance`.
double star_rating(double performance);

inline constexpr double performance_base_multiplier = 1.14;

} // namespace quillon::pp
