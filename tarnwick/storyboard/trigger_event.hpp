#pragma once
// A game event of the play that storyboard trigger groups can react to.

#include <optional>
#include <string>
#include <vector>

namespace tarnwick::storyboard {

enum class TriggerKind { Passing, Failing, HitObjectHit, HitSound };

// One sample of a hit: its name ("hitnormal", "hitclap", ...), its bank ("normal", "soft",
// "drum") and the custom index as decimal digits, present only when above 1.
struct TriggerSample {
    std::string name;
    std::string bank;
    std::optional<std::string> custom_index;
};

struct TriggerEvent {
    TriggerKind kind = TriggerKind::HitObjectHit;
    float time = 0; // ms
    std::vector<TriggerSample> samples; // HitSound only: the samples played together by one hit
};

} // namespace tarnwick::storyboard
