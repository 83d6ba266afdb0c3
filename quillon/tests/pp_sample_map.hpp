/*
 * Builds one synthetic map in memory, so its users need no map file. sample_map() lays its groups
 * along one running time t, each starting where the last left off, so changing a group's length or
 * spacing shifts all later objects. Clock rate and mods are only recorded in the result: they
 * change neither times, positions nor the radius.
 */
#pragma once
// A small hand-built map for the calculator's tests.

#include "quillon/pp/input.hpp"

#include <cmath>

namespace quillon::pp::testing {

// CS 4 gives s = 0.2, so the radius is 64 × 1.14 × 0.5 × 1.00041, about 36.495.
inline float radius_for(double cs) {
    const float s = static_cast<float>((cs - 5) / -5);
    return 64.0f * ((1 + 0.7f * s) * 0.5f * 1.00041f);
}

// A small map in the shape of real ones: a jump section, a stream, straight sliders with ticks
// and repeats, a spinner, and circles after it.
inline DifficultyInput sample_map(double ar = 9, double od = 8, double cs = 4, double rate = 1, std::uint32_t mods = 0) {
    DifficultyInput in;
    in.approach_rate = ar;
    in.overall_difficulty = od;
    in.circle_size = cs;
    in.drain_rate = 5;
    in.radius = radius_for(cs);
    in.clock_rate = rate;
    in.mods = mods;
    double t = 1000;
    // Reads t by reference, so a circle lands at the current time; the loops that call it advance
    // t.
    auto circle = [&](float x, float y) {
        ObjectInput o;
        o.start_time = o.end_time = t;
        o.position = o.end_position = {x, y};
        in.objects.push_back(o);
    };
    for (int i = 0; i < 40; ++i, t += 300) circle(i % 2 ? 100.0f : 400.0f, i % 4 < 2 ? 80.0f : 300.0f);
    for (int i = 0; i < 48; ++i, t += 75) circle(200.0f + 8.0f * static_cast<float>(i % 12), 190.0f + (i % 3 == 0 ? 20.0f : 0.0f));
    for (int k = 0; k < 12; ++k) {
        ObjectInput o;
        o.kind = ObjectKind::Slider;
        o.start_time = t;
        const float length = 160.0f;
        const double span = 300;
        const std::uint32_t repeats = k % 3 == 0 ? 1 : 0;
        const float y = 60.0f + 25.0f * static_cast<float>(k);
        o.position = {60.0f + 20.0f * static_cast<float>(k % 2), y};
        o.slider.span_duration = span;
        o.slider.repeat_count = repeats;
        const Vec2 head = o.position;
        // An offset from the head, not a playfield position. The length is copied in because the
        // function outlives this loop pass.
        o.slider.path_position = [length](double p) { return Vec2{static_cast<float>(length * p), 0.0f}; };
        o.slider.nested.push_back({NestedKind::Head, t, head});
        // Each span adds its tick before its repeat, which keeps the list in time order. With one
        // repeat: head at 0, tick at 150, repeat at 300, tick at 450, tail at 600 ms.
        for (std::uint32_t s = 0; s <= repeats; ++s) {
            const double start = t + s * span;
            o.slider.nested.push_back({NestedKind::Tick, start + span / 2, {head.x + length / 2, head.y}});
            if (s < repeats)
                o.slider.nested.push_back({NestedKind::Repeat, start + span, {head.x + (s % 2 ? 0 : length), head.y}});
        }
        o.end_time = t + span * (repeats + 1);
        // An odd number of repeats ends the slider back at its head.
        o.end_position = {head.x + (repeats % 2 ? 0.0f : length), head.y};
        o.slider.nested.push_back({NestedKind::Tail, o.end_time, o.end_position});
        in.objects.push_back(o);
        t = o.end_time + 150;
    }
    ObjectInput spinner;
    spinner.kind = ObjectKind::Spinner;
    spinner.start_time = t;
    spinner.end_time = t + 2000;
    spinner.position = spinner.end_position = {256, 192};
    in.objects.push_back(spinner);
    t += 2500;
    for (int i = 0; i < 20; ++i, t += 150) circle(256.0f + 120.0f * std::cos(i * 0.9f), 192.0f + 120.0f * std::sin(i * 0.9f));
    return in;
}

} // namespace quillon::pp::testing
