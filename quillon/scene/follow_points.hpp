#pragma once
// The follow points that lead the eye from one object to the next inside a combo: every 32 osu!
// pixels along the gap, each fading and sliding in before the moment it marks and out after it.

#include "quillon/game/game_object.hpp"
#include "quillon/scene/time_window.hpp"

#include <cmath>
#include <cstdint>

namespace quillon::scene {

struct FollowPoint {
    Vec2 position;         // osu! pixels
    double scale = 1;      // 1.5 down to 1 as it fades in
    double alpha = 0;
    double since_in = 0;   // ms since it began to fade in: the animation's clock
};

struct FollowPointPair {
    Vec2 from;             // the first object's end
    Vec2 to;               // the second object's start
    double distance = 0;
    double angle_degrees = 0;
    double pre = 0;        // how long before its moment a point fades in
    double fade = 0;
    double a_end = 0;      // the first object's end time
    double span = 0;       // from the first object's end to the second's start
};

// The pair's line, or nothing when it gets no points: a spinner on either side, a new combo at
// the second object, a gap too short, or positions and times that are not finite.
bool follow_point_pair(const GameObject& a, const GameObject& b, FollowPointPair& out);

// Whether any point between a and b can show at t: the frame skips the other pairs before any
// square root. Every point's moment lies between a's end and b's start.
bool follow_points_may_show(const GameObject& a, const GameObject& b, double t);
// The times outside of which no point between a and b shows: the test above as a span.
ShowSpan follow_points_span(const GameObject& a, const GameObject& b);

// The visible points of the pair at t, in order along the line, to `emit`. Only the steps whose
// window can hold t are visited, however long the line; returns how many were visited.
template <class Emit>
std::uint64_t for_each_follow_point(const FollowPointPair& pair, double t, Emit&& emit);

// The first and one-past-last step k (dist = 48 + 32 k) whose window can hold t.
struct StepRange {
    std::uint64_t first = 0;
    std::uint64_t end = 0;
};
StepRange follow_point_steps(const FollowPointPair& pair, double t);

// One step's point at t, when it shows.
bool follow_point_at(const FollowPointPair& pair, double dist, double t, FollowPoint& out);

template <class Emit>
std::uint64_t for_each_follow_point(const FollowPointPair& pair, double t, Emit&& emit) {
    const StepRange steps = follow_point_steps(pair, t);
    std::uint64_t visited = 0;
    for (std::uint64_t k = steps.first; k < steps.end; ++k) {
        const double dist = 48.0 + 32.0 * static_cast<double>(k);
        if (!(dist < pair.distance - 32.0)) break;
        ++visited;
        FollowPoint point;
        if (follow_point_at(pair, dist, t, point)) emit(point);
    }
    return visited;
}

} // namespace quillon::scene
