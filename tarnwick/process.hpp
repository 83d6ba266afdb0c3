#pragma once
// Hit-object processing: the parsed objects of a beatmap turned into playable objects for one set
// of difficulty values (appearance time, size, slider speed and nested events, spinner spins),
// stacked and numbered into combos.

#include "platform/sys/error.hpp"
#include "tarnwick/beatmap.hpp"
#include "tarnwick/path.hpp"
#include "tarnwick/vec2.hpp"

#include <cstdint>
#include <variant>
#include <vector>

namespace tarnwick {

enum class SliderEventKind : std::uint8_t { Head = 0, Tick = 1, Repeat = 2, Tail = 3 };

struct SliderEvent {
    double time = 0.0;              // ms
    std::uint32_t span_index = 0;
    double span_start_time = 0.0;   // ms
    double path_progress = 0.0;     // 0 at the head end of the path, 1 at its far end
    SliderEventKind kind = SliderEventKind::Head;

    friend bool operator==(const SliderEvent&, const SliderEvent&) = default;
};

struct Circle {};

struct Slider {
    SliderPath path;
    std::vector<SliderEvent> nested;  // sorted by time
    double velocity = 0.0;            // osu! pixels per ms
    std::uint32_t span_count = 1;
    double span_duration = 0.0;       // ms
    double duration = 0.0;            // ms
};

struct Spinner {
    std::vector<double> tick_times;   // ms
    std::int64_t spins_required = 0;
    std::int64_t max_bonus_spins = 0;
};

struct HitObject {
    std::variant<Circle, Slider, Spinner> kind;
    double start_time = 0.0;
    double end_time = 0.0;
    Vec2 position;
    Vec2 end_position;
    double preempt = 0.0;
    std::int32_t stack_height = 0;
    float scale = 1.0f;
    float radius = 64.0f;
    std::int32_t index_in_combo = 0;
    std::int32_t combo_index = 0;
    bool new_combo = false;

    bool is_circle() const { return std::holds_alternative<Circle>(kind); }
    const Slider* slider() const { return std::get_if<Slider>(&kind); }
    const Spinner* spinner() const { return std::get_if<Spinner>(&kind); }

    // Stacked objects are drawn up and to the left of where the file puts them.
    Vec2 stack_offset() const;
    Vec2 stacked_position() const { return position + stack_offset(); }
    Vec2 stacked_end_position() const { return end_position + stack_offset(); }
};

struct ProcessedBeatmap {
    std::vector<HitObject> hit_objects;  // in the order of the parsed objects
    std::vector<BreakPeriod> breaks;
    BeatmapDifficulty difficulty;
};

// Values every object shares, derived from the difficulty.
double preempt_for(float approach_rate);
float scale_for(float circle_size);

// The most nested events (slider heads, ticks, repeats, tails and spinner ticks together) one
// beatmap may produce. Real maps stay far below it; a hostile tick distance or spinner length
// would otherwise ask for billions.
inline constexpr std::uint64_t max_nested_events = 4'000'000;

// `difficulty` is the mod-adjusted difficulty (the beatmap's own is not read); `flip_vertically`
// is set under Hard Rock; `arcs` says how perfect-curve sliders are flattened. Fails only when the
// map would produce more than `max_nested_events`.
lumo::Result<ProcessedBeatmap> process_beatmap(const Beatmap& beatmap, const BeatmapDifficulty& difficulty,
                                               bool flip_vertically,
                                               ArcFlattening arcs = ArcFlattening::tolerance);

} // namespace tarnwick
