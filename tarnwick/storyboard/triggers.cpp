/*
 * Turns a sprite's waiting trigger groups into ordinary channel commands, given the events of a
 * play. Each group's name is parsed once into a condition and tested against the events inside the
 * group's time window; every match copies the group's commands, shifted to the event time, into
 * the sprite's channels. Channels are unsorted while groups fire and are sorted once at the end.
 * The budget is passed by reference and drawn down by each firing, so one budget can span several
 * sprites.
 */
#include "tarnwick/storyboard/triggers.hpp"

#include "platform/sys/log.hpp"
#include "tarnwick/storyboard/fields.hpp"
#include "tarnwick/storyboard/timeline.hpp"

#include <array>
#include <string>
#include <utility>

namespace tarnwick::storyboard {
namespace {

// "all" demands no bank but must be listed so it gets consumed: otherwise "HitSoundAllClap" would
// leave "AllClap" and fail the digits check.
constexpr std::array<std::string_view, 4> set_names = {"all", "normal", "soft", "drum"};
constexpr std::array<std::string_view, 3> addition_names = {"whistle", "clap", "finish"};

bool starts_with_ignore_case(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && equals_ignore_ascii_case(text.substr(0, prefix.size()), prefix);
}

// True for empty text, which lets a name with no custom index pass.
bool all_digits(std::string_view s) {
    for (char c : s) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// A trigger name read once: the event kind it answers and, for hit sounds, what the hit must
// have played.
struct TriggerCondition {
    std::optional<TriggerKind> kind; // none: the name never matches
    // Both banks view the literals in set_names, not the trigger name, so they outlive the name
    // that was parsed.
    std::optional<std::string_view> normal_bank;
    std::optional<std::string_view> addition_bank;
    std::string addition_sample; // "hitclap" etc.; empty when no addition is required
    std::string custom_index;    // empty when none is required
};

// "HitSound" followed by [sample set][addition set][addition][custom index].
TriggerCondition hit_sound_condition(std::string_view rest) {
    TriggerCondition c;
    // Each call eats its part from the front of rest, so the order is the grammar: "SoftDrumClap2"
    // gives soft, drum, clap, and leaves "2".
    const auto sample_set = strip_name_prefix(rest, set_names);
    const auto addition_set = strip_name_prefix(rest, set_names);
    const auto addition = strip_name_prefix(rest, addition_names);
    // Leftover text other than digits returns a condition without a kind, which matches no event.
    if (!all_digits(rest)) return c;
    c.kind = TriggerKind::HitSound;
    c.custom_index = rest;
    if (addition) c.addition_sample = "hit" + std::string(*addition);
    // "HitSoundSoftClap" names the bank of the clap, not of the hit-normal.
    if (sample_set && addition && !addition_set) {
        c.addition_bank = sample_set_constraint(sample_set);
    } else {
        // "HitSoundSoft" constrains the hit-normal; "HitSoundSoftDrumClap" wants a soft hit-normal
        // and a drum addition.
        c.normal_bank = sample_set_constraint(sample_set);
        c.addition_bank = sample_set_constraint(addition_set);
    }
    return c;
}

TriggerCondition read_condition(std::string_view name) {
    TriggerCondition c;
    if (equals_ignore_ascii_case(name, "Passing")) c.kind = TriggerKind::Passing;
    else if (equals_ignore_ascii_case(name, "Failing")) c.kind = TriggerKind::Failing;
    else if (equals_ignore_ascii_case(name, "HitObjectHit")) c.kind = TriggerKind::HitObjectHit;
    else if (starts_with_ignore_case(name, "HitSound")) c = hit_sound_condition(name.substr(8));
    return c;
}

// A hit-normal from the wrong bank rejects the hit at once, while the addition checks need just
// one fitting sample, so they are settled after the loop.
bool hit_sound_matches(const TriggerCondition& c, const TriggerEvent& event) {
    bool addition_found = c.addition_sample.empty();
    bool addition_bank_found = !c.addition_bank;
    for (const auto& sample : event.samples) {
        if (equals_ignore_ascii_case(sample.name, "hitnormal")) {
            if (c.normal_bank && !equals_ignore_ascii_case(sample.bank, *c.normal_bank)) return false;
        } else {
            if (!addition_found && equals_ignore_ascii_case(sample.name, c.addition_sample)) addition_found = true;
            if (c.addition_bank && equals_ignore_ascii_case(sample.bank, *c.addition_bank)) addition_bank_found = true;
        }
        // Applies to hit-normal and additions alike; a sample without an index compares unequal
        // and rejects the hit.
        if (!c.custom_index.empty() && sample.custom_index != c.custom_index) return false;
    }
    return addition_found && addition_bank_found;
}

bool matches(const TriggerCondition& c, const TriggerEvent& event) {
    // An empty kind equals no event kind, so unknown names fail here.
    if (c.kind != event.kind) return false;
    return event.kind != TriggerKind::HitSound || hit_sound_matches(c, event);
}

void fire(SpriteTimeline& sprite, const SpriteTrigger& trigger, float time) {
    // Copied by value: the group's own times stay relative for its next firing.
    for (auto c : trigger.commands) {
        c.start_time += time;
        c.end_time += time;
        normalise_command_times(c);
        push_command(sprite, c);
    }
}

} // namespace

std::optional<std::string_view> strip_name_prefix(std::string_view& text, std::span<const std::string_view> names) {
    for (const auto name : names) {
        if (starts_with_ignore_case(text, name)) {
            text.remove_prefix(name.size());
            // Returns the list's lower-case spelling, which sample_set_constraint relies on for
            // its exact comparisons.
            return name;
        }
    }
    return std::nullopt;
}

std::optional<std::string_view> sample_set_constraint(std::optional<std::string_view> name) {
    if (name == "soft" || name == "drum" || name == "normal") return name;
    return std::nullopt;
}

bool trigger_matches(std::string_view trigger_name, const TriggerEvent& event) {
    return matches(read_condition(trigger_name), event);
}

void Storyboard::resolve_triggers(SpriteTimeline& sprite, std::span<const TriggerEvent> events,
                                  TriggerBudget& budget) {
    // Taking the groups out first means a second call cannot fire them again; with no events they
    // are simply discarded.
    const auto triggers = std::exchange(sprite.pending_triggers, {});
    if (events.empty() || triggers.empty()) return;
    bool cut = false;
    for (const auto& trigger : triggers) {
        // A group without commands changes nothing however often it fires.
        if (trigger.commands.empty()) continue;
        const auto condition = read_condition(trigger.trigger_name);
        if (!condition.kind) continue;
        for (const auto& event : events) {
            // Both ends of the window are inclusive.
            if (event.time < trigger.start_time || event.time > trigger.end_time) continue;
            if (!matches(condition, event)) continue;
            // A firing is added whole or not at all. With 5 left, a group of 3 fires once, its
            // second firing is dropped, and a later group of 2 still fits.
            if (trigger.commands.size() > budget.remaining) {
                cut = true;
                break;
            }
            budget.remaining -= trigger.commands.size();
            fire(sprite, trigger, event.time);
        }
    }
    if (cut) {
        lumo::log::warn(log_target, "storyboard: {}: trigger firings past the command budget were dropped",
                        sprite.name);
    }
    // Firings arrive group by group, not in time order.
    sort_channels(sprite);
}

void Storyboard::resolve_triggers(SpriteTimeline& sprite, std::span<const TriggerEvent> events) {
    // A fresh budget for each call, so nothing is shared between sprites here.
    TriggerBudget budget;
    resolve_triggers(sprite, events, budget);
}

} // namespace tarnwick::storyboard
