#include "tarnwick/storyboard/triggers.hpp"

#include "platform/sys/log.hpp"
#include "tarnwick/storyboard/fields.hpp"
#include "tarnwick/storyboard/timeline.hpp"

#include <array>
#include <utility>

namespace tarnwick::storyboard {
namespace {

constexpr std::array<std::string_view, 4> set_names = {"all", "normal", "soft", "drum"};
constexpr std::array<std::string_view, 3> addition_names = {"whistle", "clap", "finish"};

bool starts_with_ignore_case(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && equals_ignore_ascii_case(text.substr(0, prefix.size()), prefix);
}

bool all_digits(std::string_view s) {
    for (char c : s) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// The rest of a "HitSound…" name: [sample set][addition set][addition][custom index].
bool hit_sound_matches(std::string_view rest, const TriggerEvent& event) {
    const auto sample_set = strip_name_prefix(rest, set_names);
    const auto addition_set = strip_name_prefix(rest, set_names);
    const auto addition = strip_name_prefix(rest, addition_names);
    if (!all_digits(rest)) return false;
    const std::string_view custom_index = rest; // required when not empty

    // "HitSoundSoftClap" names the bank of the clap, not of the hit-normal.
    std::optional<std::string_view> normal_bank, addition_bank;
    if (sample_set && addition && !addition_set) {
        addition_bank = sample_set_constraint(sample_set);
    } else {
        normal_bank = sample_set_constraint(sample_set);
        addition_bank = sample_set_constraint(addition_set);
    }
    const std::string addition_sample = addition ? "hit" + std::string(*addition) : std::string();

    bool addition_found = !addition;
    bool addition_bank_found = !addition_bank;
    for (const auto& sample : event.samples) {
        if (equals_ignore_ascii_case(sample.name, "hitnormal")) {
            if (normal_bank && !equals_ignore_ascii_case(sample.bank, *normal_bank)) return false;
        } else {
            if (addition && equals_ignore_ascii_case(sample.name, addition_sample)) addition_found = true;
            if (addition_bank && equals_ignore_ascii_case(sample.bank, *addition_bank)) addition_bank_found = true;
        }
        if (!custom_index.empty() && sample.custom_index != custom_index) return false;
    }
    return addition_found && addition_bank_found;
}

void fire(SpriteTimeline& sprite, const SpriteTrigger& trigger, float time) {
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
    switch (event.kind) {
    case TriggerKind::Passing: return equals_ignore_ascii_case(trigger_name, "Passing");
    case TriggerKind::Failing: return equals_ignore_ascii_case(trigger_name, "Failing");
    case TriggerKind::HitObjectHit: return equals_ignore_ascii_case(trigger_name, "HitObjectHit");
    case TriggerKind::HitSound:
        return starts_with_ignore_case(trigger_name, "HitSound") && hit_sound_matches(trigger_name.substr(8), event);
    }
    return false;
}

void Storyboard::resolve_triggers(SpriteTimeline& sprite, std::span<const TriggerEvent> events,
                                  TriggerBudget& budget) {
    const auto triggers = std::exchange(sprite.pending_triggers, {});
    if (events.empty() || triggers.empty()) return;
    std::uint64_t dropped = 0;
    for (const auto& trigger : triggers) {
        for (const auto& event : events) {
            if (event.time < trigger.start_time || event.time > trigger.end_time) continue;
            if (!trigger_matches(trigger.trigger_name, event)) continue;
            if (trigger.commands.size() > budget.remaining) {
                ++dropped;
                continue;
            }
            budget.remaining -= trigger.commands.size();
            fire(sprite, trigger, event.time);
        }
    }
    if (dropped > 0) {
        lumo::log::warn(log_target, "storyboard: {}: dropped {} trigger firing(s) past the command budget",
                        sprite.name, dropped);
    }
    sort_channels(sprite);
}

void Storyboard::resolve_triggers(SpriteTimeline& sprite, std::span<const TriggerEvent> events) {
    TriggerBudget budget;
    resolve_triggers(sprite, events, budget);
}

} // namespace tarnwick::storyboard
