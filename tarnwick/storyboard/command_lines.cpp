/*
 * Turns the lines below a storyboard element into commands, loops and triggers stored on that
 * element. read_command builds one command from cut fields and read_command_line files it, while
 * read_loop_line and read_trigger_line start a group that waits in cursor.group. A group reaches
 * the element only through finish_group, which runs here when another group starts or a usable
 * command stands at depth 1 or less. Whoever drives the cursor must therefore also call it before
 * the element is replaced or taken, or the last group is missing from it.
 */
#include "tarnwick/storyboard/command_lines.hpp"

#include "platform/sys/num.hpp"
#include "tarnwick/storyboard/fields.hpp"
#include "tarnwick/text.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tarnwick::storyboard {
namespace {

struct Pair {
    float start;
    float end;
};

std::optional<CommandKind> command_kind(std::string_view name) {
    if (name == "F") return CommandKind::Fade;
    if (name == "M") return CommandKind::Move;
    if (name == "MX") return CommandKind::MoveX;
    if (name == "MY") return CommandKind::MoveY;
    if (name == "S") return CommandKind::Scale;
    if (name == "V") return CommandKind::VectorScale;
    if (name == "R") return CommandKind::Rotate;
    if (name == "C") return CommandKind::Colour;
    if (name == "P") return CommandKind::Parameter;
    return std::nullopt;
}

std::optional<float> number_at(std::span<const std::string> fields, std::size_t i) {
    return i < fields.size() ? parse_f32_field(fields[i]) : std::nullopt;
}

// A start value and its end value: a missing half takes the other's value, and a pair with
// neither is unusable.
std::optional<Pair> read_pair(std::span<const std::string> fields, std::size_t start, std::size_t end) {
    const auto a = number_at(fields, start);
    const auto b = number_at(fields, end);
    if (a && b) return Pair{*a, *b};
    if (a) return Pair{*a, *a};
    if (b) return Pair{*b, *b};
    return std::nullopt;
}

} // namespace

// Needs at least one field, since fields[0] is read unchecked; split_fields guarantees that. The
// fields are name, easing, start time, end time, then the values from index 4 on.
std::optional<StoryboardCommand> read_command(std::span<const std::string> fields) {
    const std::size_t n = fields.size();
    const auto kind = command_kind(ascii_upper(trim(fields[0])));
    if (!kind) return std::nullopt;

    StoryboardCommand command;
    command.kind = *kind;
    if (const auto easing = number_at(fields, 1)) {
        const auto e = lumo::saturating_cast<std::int32_t>(*easing);
        // An easing outside 0..35 becomes 0, which apply_easing treats as linear.
        command.easing = e >= 0 && e <= 35 ? e : 0;
    }
    // fmax returns the other operand when one is NaN, so a missing, negative or NaN start all
    // become 0.
    command.start_time = std::fmax(number_at(fields, 2).value_or(0.0f), 0.0f);
    const float end = number_at(fields, 3).value_or(command.start_time);
    // A missing end takes the start, and an end before the start is raised to it: start 500 with
    // end 200 gives 500..500. No command runs backwards in time.
    command.end_time = std::fmax(command.start_time, std::fmax(end, 0.0f));

    auto& v = command.values;
    switch (*kind) {
    case CommandKind::Fade:
    case CommandKind::MoveX:
    case CommandKind::MoveY:
    case CommandKind::Scale:
    case CommandKind::Rotate: {
        if (n < 5) return std::nullopt;
        const auto p = read_pair(fields, 4, 5);
        if (!p) return std::nullopt;
        v[0] = p->start;
        v[1] = p->end;
        break;
    }
    case CommandKind::Move:
    case CommandKind::VectorScale: {
        if (n < 5) return std::nullopt;
        // Fields 4 and 5 hold the start x and y, 6 and 7 the end. With "M,0,0,1000,320,240" both
        // ends are missing, so the command stays at 320,240; a line that has no y at all is
        // refused.
        const auto px = read_pair(fields, 4, 6);
        const auto py = read_pair(fields, 5, 7);
        if (!px || !py) return std::nullopt;
        v = {px->start, py->start, px->end, py->end, 0, 0};
        break;
    }
    case CommandKind::Colour: {
        if (n < 7) return std::nullopt;
        for (std::size_t c = 0; c < 3; ++c) {
            // Three start channels in fields 4..6 and three end channels in 7..9, each able to
            // stand in for its partner. Written values of 0..255 are scaled to 0..1, so 51 becomes
            // 0.2.
            const auto p = read_pair(fields, 4 + c, 7 + c);
            if (!p) return std::nullopt;
            v[c] = std::clamp(p->start / 255.0f, 0.0f, 1.0f);
            v[3 + c] = std::clamp(p->end / 255.0f, 0.0f, 1.0f);
        }
        break;
    }
    case CommandKind::Parameter: {
        if (n < 5) return std::nullopt;
        const std::string p = ascii_upper(trim(fields[4]));
        if (p == "H") command.param = static_cast<std::uint8_t>(ParameterKind::FlipHorizontal);
        else if (p == "V") command.param = static_cast<std::uint8_t>(ParameterKind::FlipVertical);
        else if (p == "A") command.param = static_cast<std::uint8_t>(ParameterKind::AdditiveBlend);
        else return std::nullopt;
        break;
    }
    }
    return command;
}

void read_command_line(ScriptCursor& cursor, std::size_t depth, std::string_view rest) {
    const auto fields = split_fields(rest);
    const auto command = read_command(fields);
    if (!command) return;
    // Runs only after the command proved usable, so an unreadable line at depth 1 leaves the open
    // group open. A deeper command skips this and joins the group, or the element when none is
    // open.
    if (depth <= 1) finish_group(cursor);
    if (auto* loop = std::get_if<StoryboardLoop>(&cursor.group)) {
        loop->commands.push_back(*command);
    } else if (auto* trigger = std::get_if<StoryboardTrigger>(&cursor.group)) {
        trigger->commands.push_back(*command);
    } else if (cursor.element) {
        cursor.element->commands.push_back(*command);
    }
}

void read_loop_line(ScriptCursor& cursor, std::span<const std::string> fields) {
    if (!cursor.element) return;
    // The previous group must be closed before cursor.group is overwritten below, or its commands
    // would be lost.
    finish_group(cursor);
    StoryboardLoop loop;
    loop.start_time = std::fmax(number_at(fields, 1).value_or(0.0f), 0.0f);
    if (const auto count = number_at(fields, 2)) {
        // Negative and NaN counts pass through 0 and end as 1; without a readable count the loop
        // keeps its default.
        loop.loop_count = std::max(lumo::saturating_cast<std::uint32_t>(std::fmax(*count, 0.0f)), 1u);
    }
    cursor.group = std::move(loop);
}

void read_trigger_line(ScriptCursor& cursor, std::span<const std::string> fields) {
    if (!cursor.element) return;
    finish_group(cursor);
    StoryboardTrigger trigger;
    if (fields.size() >= 2) trigger.trigger_name = fields[1];
    // Unlike a loop's start, trigger times are not clamped at 0, and an unreadable one leaves the
    // default in place.
    if (const auto start = number_at(fields, 2)) trigger.start_time = *start;
    if (const auto end = number_at(fields, 3)) trigger.end_time = *end;
    cursor.group = std::move(trigger);
}

void finish_group(ScriptCursor& cursor) {
    // The slot is emptied before the element is looked at, so a second call in a row does nothing.
    auto group = std::exchange(cursor.group, std::monostate{});
    if (!cursor.element) return;
    if (auto* loop = std::get_if<StoryboardLoop>(&group)) {
        cursor.element->loops.push_back(std::move(*loop));
    } else if (auto* trigger = std::get_if<StoryboardTrigger>(&group)) {
        cursor.element->triggers.push_back(std::move(*trigger));
    }
}

} // namespace tarnwick::storyboard
