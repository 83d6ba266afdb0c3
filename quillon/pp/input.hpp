#pragma once
// The calculator's view of one beatmap under one set of mods: every object with its stacked
// positions and, for sliders, the nested events and the path that lazy cursor travel follows.
// The calculator never reads a beatmap file; an adapter fills this record.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace quillon::pp {

struct Vec2 {
    float x = 0;
    float y = 0;
};

enum class ObjectKind : std::uint8_t { Circle, Slider, Spinner };
enum class NestedKind : std::uint8_t { Head, Tick, Repeat, Tail };

struct NestedObject {
    NestedKind kind = NestedKind::Head;
    double time = 0;      // beatmap time, ms
    Vec2 position;        // stacked
};

struct SliderInput {
    double span_duration = 0;
    std::uint32_t repeat_count = 0;
    std::vector<NestedObject> nested;  // in time order, head first, tail last
    // Offset from the head of the point at a progress 0..1 along the path (one span).
    std::function<Vec2(double)> path_position;
};

struct ObjectInput {
    ObjectKind kind = ObjectKind::Circle;
    double start_time = 0;  // beatmap time, ms
    double end_time = 0;
    Vec2 position;          // stacked
    Vec2 end_position;      // stacked; where a slider ends after its last span
    SliderInput slider;     // sliders only
};

// Legacy mod bits the calculator reads.
namespace mod {
inline constexpr std::uint32_t no_fail = 1u << 0;
inline constexpr std::uint32_t easy = 1u << 1;
inline constexpr std::uint32_t touch_device = 1u << 2;
inline constexpr std::uint32_t hidden = 1u << 3;
inline constexpr std::uint32_t hard_rock = 1u << 4;
inline constexpr std::uint32_t double_time = 1u << 6;
inline constexpr std::uint32_t relax = 1u << 7;
inline constexpr std::uint32_t half_time = 1u << 8;
inline constexpr std::uint32_t nightcore = 1u << 9;
inline constexpr std::uint32_t flashlight = 1u << 10;
inline constexpr std::uint32_t spun_out = 1u << 12;
inline constexpr std::uint32_t autopilot = 1u << 13;
} // namespace mod

struct DifficultyInput {
    std::vector<ObjectInput> objects;  // by start time
    float radius = 32;                 // circle radius, osu! pixels
    // Difficulty values after Hard Rock / Easy, before the clock rate.
    double approach_rate = 5;
    double overall_difficulty = 5;
    double drain_rate = 5;
    double circle_size = 5;
    double clock_rate = 1;
    std::uint32_t mods = 0;
    // How long each object is shown before it is hit (beatmap ms), where the client keeps its
    // own; otherwise it follows from approach_rate.
    std::optional<double> preempt;

    [[nodiscard]] bool has(std::uint32_t bits) const { return (mods & bits) != 0; }
};

} // namespace quillon::pp
