#pragma once
// One drawable hit object of the played model: where and when it appears, its colour, its
// judgements as the automatic play earned them, and for a slider the stored polyline that the
// drawers and the hitsound panning sample.

#include "pellory/hit_result.hpp"
#include "tarnwick/vec2.hpp"

#include <array>
#include <cstdint>
#include <vector>

namespace quillon {

using Vec2 = tarnwick::Vec2;
// Straight RGBA, each channel in 0..1.
using Rgba = std::array<float, 4>;

struct Judgement {
    double time = 0.0;
    std::uint8_t result = pellory::not_judged;

    friend bool operator==(const Judgement&, const Judgement&) = default;
};

enum class PartKind : std::uint8_t { Head = 0, Tick = 1, Repeat = 2, Tail = 3 };

// A nested event of a slider.
struct GameObjectPart {
    double judged_time = 0.0;  // meaningful once judged
    std::uint8_t result = pellory::not_judged;
    double time = 0.0;
    Vec2 position;             // stacked
    std::uint64_t span_index = 0;
    double path_progress = 0.0;
    PartKind kind = PartKind::Head;
};

enum class ObjectKind : std::uint8_t { Circle = 0, Slider = 1, Spinner = 2 };

struct GameObject {
    std::vector<Vec2> path_points;      // slider: relative to the head, unstacked
    std::vector<GameObjectPart> parts;  // slider: one per nested event, in their order
    Judgement head_judgement;
    Judgement judgement;                // of the whole object
    std::uint64_t index = 0;
    double start_time = 0.0;
    double end_time = 0.0;
    Vec2 position;                      // stacked
    Vec2 end_position;                  // stacked
    double preempt = 0.0;
    double fade_in = 0.0;
    Rgba colour{1.0f, 1.0f, 1.0f, 1.0f};
    double path_length = 0.0;
    std::uint64_t span_count = 0;
    double duration = 0.0;
    double spins_required = 0.0;
    float radius = 64.0f;
    float scale = 1.0f;
    std::uint32_t combo_index = 0;
    std::int32_t combo_number = 0;
    bool new_combo = false;
    ObjectKind kind = ObjectKind::Circle;

    // The point at progress `p` (clamped to 0..1) along the stored polyline, stacked. Measures in
    // f32 as the drawers do; `position` when there is no polyline.
    Vec2 slider_position_at(double p) const;
    // The polyline between two progress values (either order), stacked; empty when the polyline
    // has no length.
    std::vector<Vec2> slider_sub_path(double a, double b) const;
};

} // namespace quillon
