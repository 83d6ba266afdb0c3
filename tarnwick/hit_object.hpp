#pragma once
// One line of a beatmap's HitObjects section, read into a circle, slider or spinner.

#include "platform/sys/error.hpp"
#include "tarnwick/path.hpp"
#include "tarnwick/timing.hpp"
#include "tarnwick/vec2.hpp"

#include <cstdint>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

namespace tarnwick {

struct ParsedCircle {};

struct ParsedSlider {
    SliderPath path;
    std::uint32_t repeat_count = 0;  // at most 8999
};

struct ParsedSpinner {
    double end_time = 0.0;  // ms, never before the start
};

using ParsedHitObjectKind = std::variant<ParsedCircle, ParsedSlider, ParsedSpinner>;

struct ParsedHitObject {
    double start_time = 0.0;  // ms
    Vec2 position;
    bool new_combo = false;
    std::uint8_t combo_offset = 0;  // combo colours to skip, 0..7
    double slider_velocity = 1.0;   // multiplier in force at the start
    ParsedHitObjectKind kind;

    const ParsedSlider* slider() const { return std::get_if<ParsedSlider>(&kind); }
    const ParsedSpinner* spinner() const { return std::get_if<ParsedSpinner>(&kind); }
};

// Where a curve's segment begins among its points, and its type.
struct CurveSegment {
    PathType type;
    std::size_t start = 0;
};

// Reads the HitObjects lines of one beatmap in file order. It carries what one line needs of
// the lines before it: the combo state and the difficulty points given so far.
class HitObjectReader {
public:
    // Records a difficulty point in file order; lines read later see it.
    void add_difficulty_point(const DifficultyPoint& point);

    // Reads one line cut at its commas.
    lumo::Result<ParsedHitObject> read(std::span<const std::string_view> fields,
                                       std::int32_t format_version);

private:
    double velocity_at(double time) const;
    lumo::Result<ParsedSlider> read_slider(std::span<const std::string_view> fields, Vec2 head,
                                           std::int32_t format_version);
    lumo::Result<std::vector<PathControlPoint>> read_curve(std::string_view curve, Vec2 head,
                                                           std::int32_t format_version);

    std::vector<DifficultyPoint> points_;
    // Running maximum of the times from the second point on (NaN once any is NaN): the first
    // point that stops the velocity scan is found by bisection instead of a walk.
    std::vector<double> stop_times_;
    bool any_read_ = false;
    bool previous_was_spinner_ = false;
    std::uint64_t total_slides_ = 0;
    PathBudget budget_;
    // Working lists of read_curve, kept from one slider to the next.
    std::vector<std::string_view> tokens_;
    std::vector<Vec2> curve_points_;
    std::vector<CurveSegment> curve_segments_;
};

} // namespace tarnwick
