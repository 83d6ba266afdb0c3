#include "tarnwick/storyboard/easing.hpp"
#include "tarnwick/storyboard/timeline.hpp"

#include <algorithm>
#include <cmath>

namespace tarnwick::storyboard {
namespace {

using Commands = std::vector<StoryboardCommand>;

// The last command that has begun by t. Lists are sorted by start time, so it sits just before
// the first command that starts after t; bisection finds it without walking the list.
const StoryboardCommand* active_command(const Commands& list, float t) {
    const auto after = std::upper_bound(list.begin(), list.end(), t,
                                        [](float time, const StoryboardCommand& c) { return time < c.start_time; });
    return after == list.begin() ? nullptr : &*(after - 1);
}

float eased_progress(const StoryboardCommand& c, float t) {
    const float span = std::fmax(c.end_time - c.start_time, 0.000001f);
    return apply_easing(static_cast<std::uint32_t>(c.easing), (t - c.start_time) / span);
}

// Value slots (start, end) of one numeric channel for a command of the kinds it holds.
struct Slots {
    int start;
    int end;
};
using SlotsOf = Slots (*)(CommandKind);

Slots plain_slots(CommandKind) { return {0, 1}; }
Slots x_slots(CommandKind k) { return k == CommandKind::Move ? Slots{0, 2} : Slots{0, 1}; }
Slots y_slots(CommandKind k) { return k == CommandKind::Move ? Slots{1, 3} : Slots{0, 1}; }
Slots scale_x_slots(CommandKind k) { return k == CommandKind::VectorScale ? Slots{0, 2} : Slots{0, 1}; }
Slots scale_y_slots(CommandKind k) { return k == CommandKind::VectorScale ? Slots{1, 3} : Slots{0, 1}; }

float channel_value(const Commands& list, float t, float fallback, SlotsOf slots_of) {
    if (list.empty()) return fallback;
    const StoryboardCommand* c = active_command(list, t);
    if (!c) {
        const auto& first = list.front();
        return first.values[slots_of(first.kind).start];
    }
    const auto [s, e] = slots_of(c->kind);
    const float from = c->values[s];
    const float to = c->values[e];
    if (t >= c->end_time) return to;
    if (t <= c->start_time) return from;
    return from + (to - from) * eased_progress(*c, t);
}

std::array<float, 3> colour_value(const Commands& list, float t) {
    if (list.empty()) return {1, 1, 1};
    const StoryboardCommand* c = active_command(list, t);
    if (!c) return {list.front().values[0], list.front().values[1], list.front().values[2]};
    const float factor = t >= c->end_time ? 1.0f : t <= c->start_time ? 0.0f : eased_progress(*c, t);
    std::array<float, 3> out{};
    for (int i = 0; i < 3; ++i) out[i] = c->values[i] + (c->values[3 + i] - c->values[i]) * factor;
    return out;
}

// A P command with no span holds for the rest of the sprite's life (and before it, when it is
// the first of its list); one with a span holds only during it.
bool flag_value(const Commands& list, float t) {
    if (list.empty()) return false;
    const StoryboardCommand* c = active_command(list, t);
    if (!c) {
        const auto& first = list.front();
        return first.kind == CommandKind::Parameter && first.start_time >= first.end_time;
    }
    return t <= c->end_time || c->end_time <= c->start_time;
}

} // namespace

std::optional<SpriteState> SpriteTimeline::state_at(float t) const {
    if (!always_visible && !(t >= visible_start && t <= visible_end + 1.0f)) return std::nullopt;
    SpriteState s;
    s.x = channel_value(x_commands, t, x, x_slots);
    s.y = channel_value(y_commands, t, y, y_slots);
    s.scale_x = channel_value(scale_x_commands, t, 1.0f, scale_x_slots);
    s.scale_y = channel_value(scale_y_commands, t, 1.0f, scale_y_slots);
    s.rotation = channel_value(rotation_commands, t, 0.0f, plain_slots);
    s.colour = colour_value(colour_commands, t);
    s.alpha = channel_value(alpha_commands, t, 1.0f, plain_slots);
    if (s.alpha > 1.0f) s.alpha = std::fmod(s.alpha, 1.0f);
    s.flip_h = flag_value(flip_h_commands, t);
    s.flip_v = flag_value(flip_v_commands, t);
    s.additive = flag_value(additive_commands, t);
    return s;
}

} // namespace tarnwick::storyboard
