/*
 * Turns a parsed Storyboard into sprites whose commands are spread over ten channels, which can be
 * looked up by time. For each element, compile_timelines places the direct commands, unrolls the
 * loops and sets the triggers aside as pending, then sorts the channels and derives the visible
 * window from them. push_command decides which channels a command enters, and one running count of
 * placed commands limits the loops of the whole storyboard. Finally the sprites are ordered by
 * layer.
 */
#include "tarnwick/storyboard/timeline.hpp"

#include "platform/sys/log.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tarnwick::storyboard {
namespace {

// Compares start times only; commands with equal starts count as equivalent, so their order is
// left to the stable sort.
bool by_start(const StoryboardCommand& a, const StoryboardCommand& b) { return a.start_time < b.start_time; }

std::size_t command_count(const std::vector<StoryboardTrigger>& triggers) {
    std::size_t n = 0;
    for (const auto& t : triggers) n += t.commands.size();
    return n;
}

// Places copies of a loop group's commands, iteration by iteration, while the storyboard's
// count of placed commands stays within the budget. Returns false when copies were dropped.
bool unroll_loop(SpriteTimeline& sprite, const StoryboardLoop& loop, std::uint64_t& placed, std::uint64_t budget) {
    if (loop.commands.empty()) return true;
    float earliest = loop.commands.front().start_time;
    float latest = loop.commands.front().end_time;
    for (const auto& c : loop.commands) {
        earliest = std::fmin(earliest, c.start_time);
        latest = std::fmax(latest, c.end_time);
    }
    // One iteration lasts from the earliest start to the latest end. Commands covering 100 to 300
    // in a loop starting at 1000 give a length of 200, so the copies run 1100 to 1300, 1300 to
    // 1500 and so on.
    const float length = std::fmax(latest - earliest, 0.0f);
    // Iterations of zero length land on the very same times; later copies would change no state.
    const std::uint32_t iterations = length == 0.0f ? 1 : loop.loop_count;
    for (std::uint32_t i = 0; i < iterations; ++i) {
        // An iteration is placed whole or not at all. A Move counts once here although it enters
        // two channels.
        if (placed + loop.commands.size() > budget) return false;
        // Multiplying by the index, instead of adding length each round, keeps float rounding
        // errors from piling up.
        const float offset = static_cast<float>(i) * length + loop.start_time;
        // Copies by value, since each iteration must start from the loop's own relative times.
        // Clamping has to follow the shift: a negative relative time may be valid once the offset
        // is added.
        for (auto c : loop.commands) {
            c.start_time += offset;
            c.end_time += offset;
            normalise_command_times(c);
            push_command(sprite, c);
        }
        placed += loop.commands.size();
    }
    return true;
}

// Expects sorted channels, because the first fade in the list is taken as the earliest. Commands
// still waiting in triggers do not widen the window.
void set_visible_window(SpriteTimeline& sprite, bool placed_any, bool is_background) {
    if (is_background) {
        sprite.visible_start = 0;
        sprite.visible_end = std::numeric_limits<float>::infinity();
        return;
    }
    if (!placed_any) return; // never shown: the defaults are +inf..-inf
    float earliest = std::numeric_limits<float>::infinity();
    float latest = -std::numeric_limits<float>::infinity();
    for (const auto* list : std::as_const(sprite).channels()) {
        for (const auto& c : *list) {
            earliest = std::min(earliest, c.start_time);
            latest = std::max(latest, c.end_time);
        }
    }
    sprite.visible_start = earliest;
    sprite.visible_end = latest;
    // A sprite that fades in from nothing only appears with its first visible fade.
    const auto& fades = sprite.alpha_commands;
    // With a move from 500 to 3000, a fade from 0 to 0 at 1000 and one from 0 to 1 at 2000, the
    // window becomes 2000 to 3000. If no fade ever rises above zero, the earliest start stays.
    if (!fades.empty() && fades.front().values[0] == 0.0f) {
        const auto shown = std::find_if(fades.begin(), fades.end(),
                                        [](const auto& c) { return c.values[0] > 0.0f || c.values[1] > 0.0f; });
        if (shown != fades.end()) sprite.visible_start = shown->start_time;
    }
}

} // namespace

// The pointers refer to members of this sprite and must not be kept after it is moved or
// destroyed. Sorting and the visible window go through this list, so a channel left out would be
// skipped by both.
std::array<std::vector<StoryboardCommand>*, 10> SpriteTimeline::channels() {
    return {&alpha_commands,    &x_commands,        &y_commands,      &scale_x_commands, &scale_y_commands,
            &rotation_commands, &colour_commands,   &flip_h_commands, &flip_v_commands,  &additive_commands};
}

std::array<const std::vector<StoryboardCommand>*, 10> SpriteTimeline::channels() const {
    return {&alpha_commands,    &x_commands,        &y_commands,      &scale_x_commands, &scale_y_commands,
            &rotation_commands, &colour_commands,   &flip_h_commands, &flip_v_commands,  &additive_commands};
}

// Ensures 0 <= start <= end: -200 to -50 becomes 0 to 0, and 500 to 300 becomes 500 to 500.
void normalise_command_times(StoryboardCommand& command) {
    command.start_time = std::fmax(command.start_time, 0.0f);
    command.end_time = std::fmax(command.start_time, std::fmax(command.end_time, 0.0f));
}

// Appends without sorting, so sort_channels must run before the lists are searched by time. Move
// and both scale kinds go into two channels as full copies; the reader picks the value slots by
// the command's kind.
void push_command(SpriteTimeline& sprite, const StoryboardCommand& command) {
    switch (command.kind) {
    case CommandKind::Fade: sprite.alpha_commands.push_back(command); break;
    case CommandKind::Move:
        sprite.x_commands.push_back(command);
        sprite.y_commands.push_back(command);
        break;
    case CommandKind::MoveX: sprite.x_commands.push_back(command); break;
    case CommandKind::MoveY: sprite.y_commands.push_back(command); break;
    case CommandKind::Scale:
    case CommandKind::VectorScale:
        sprite.scale_x_commands.push_back(command);
        sprite.scale_y_commands.push_back(command);
        break;
    case CommandKind::Rotate: sprite.rotation_commands.push_back(command); break;
    case CommandKind::Colour: sprite.colour_commands.push_back(command); break;
    case CommandKind::Parameter:
        switch (static_cast<ParameterKind>(command.param)) {
        case ParameterKind::FlipHorizontal: sprite.flip_h_commands.push_back(command); break;
        case ParameterKind::FlipVertical: sprite.flip_v_commands.push_back(command); break;
        default: sprite.additive_commands.push_back(command); break;
        }
        break;
    }
}

// Stability matters: among commands with the same start the lookup takes the last one, which is
// thereby the one placed last.
void sort_channels(SpriteTimeline& sprite) {
    for (auto* list : sprite.channels()) std::stable_sort(list->begin(), list->end(), by_start);
}

CompiledStoryboard compile_timelines(Storyboard storyboard, const Limits& limits) {
    CompiledStoryboard out;
    out.sprites.reserve(storyboard.elements.size());
    std::size_t truncated_loops = 0;
    for (auto& element : storyboard.elements) {
        SpriteTimeline sprite;
        const std::uint64_t placed_before = out.total_commands;
        for (auto c : element.commands) {
            normalise_command_times(c);
            push_command(sprite, c);
        }
        // Direct commands are placed without a budget check but still use it up, leaving less for
        // this element's loops and for later elements.
        out.total_commands += element.commands.size();
        for (const auto& loop : element.loops) {
            // Adds the requested repeats, even when zero length or the budget reduces the copies
            // actually placed.
            out.total_loop_repeats += loop.loop_count;
            if (!unroll_loop(sprite, loop, out.total_commands, limits.max_compiled_commands)) ++truncated_loops;
        }
        const bool placed_any = out.total_commands > placed_before;

        // Must be counted before the loop below moves the command lists away.
        sprite.trigger_command_count = command_count(element.triggers);
        sprite.pending_triggers.reserve(element.triggers.size());
        for (auto& t : element.triggers) {
            sprite.pending_triggers.push_back(
                {std::move(t.trigger_name), std::move(t.commands), t.start_time, t.end_time});
        }

        // A loop contributes its own start time, not that of its first command: a loop at 300
        // whose first command is at relative 100 gives 300. Without commands or loops the value
        // stays at the float maximum.
        float anim_start = std::numeric_limits<float>::max();
        for (const auto& c : element.commands) anim_start = std::fmin(anim_start, std::fmax(c.start_time, 0.0f));
        for (const auto& loop : element.loops) anim_start = std::fmin(anim_start, loop.start_time);
        sprite.anim_start = anim_start;

        sort_channels(sprite);
        set_visible_window(sprite, placed_any, element.is_background);
        // Skips the infinite end of backgrounds and the negative infinity of sprites that are
        // never shown.
        if (std::isfinite(sprite.visible_end)) out.storyboard_end = std::max(out.storyboard_end, sprite.visible_end);

        sprite.name = std::move(element.path);
        sprite.x = element.x;
        sprite.y = element.y;
        if (element.kind == ElementKind::Animation) {
            sprite.frame_count = element.frame_count;
            sprite.frame_delay = element.frame_delay;
            sprite.loop_type = element.loop_type;
        }
        sprite.always_visible = element.is_background;
        sprite.layer = element.layer;
        sprite.origin = element.origin;
        out.sprites.push_back(std::move(sprite));
    }
    if (truncated_loops > 0) {
        lumo::log::warn(log_target, "storyboard: {} loop group(s) cut short at {} commands", truncated_loops,
                        limits.max_compiled_commands);
    }
    // Layers are compared by their enum values, Background first and Overlay last. The stable sort
    // keeps the element order within a layer.
    std::stable_sort(out.sprites.begin(), out.sprites.end(),
                     [](const auto& a, const auto& b) { return a.layer < b.layer; });
    out.samples = std::move(storyboard.samples);
    out.video_count = storyboard.videos.size();
    out.widescreen = storyboard.widescreen.value_or(false);
    return out;
}

} // namespace tarnwick::storyboard
