// Storyboard scripts from strangers: reading, compiling, resolving triggers and evaluating
// sprites must neither crash nor run away, whatever the text.

#include "tarnwick/storyboard/parser.hpp"
#include "tarnwick/storyboard/timeline.hpp"
#include "tarnwick/storyboard/trigger_event.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace sb = tarnwick::storyboard;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // Small bounds keep each run short; the code paths past them are the same.
    sb::Limits limits;
    limits.max_line_bytes = 4096;
    limits.max_substitution_work = 1 << 20;
    limits.max_compiled_commands = 1 << 12;
    limits.max_fired_commands = 1 << 12;

    auto compiled = sb::compile_timelines(sb::parse_text(text, limits), limits);

    const std::vector<sb::TriggerEvent> events = {
        {sb::TriggerKind::Passing, 1000, {}},
        {sb::TriggerKind::Failing, 2000, {}},
        {sb::TriggerKind::HitObjectHit, 1500, {}},
        {sb::TriggerKind::HitSound, 1500, {{"hitnormal", "soft", {}}, {"hitclap", "drum", "2"}}},
    };
    sb::TriggerBudget budget{limits.max_fired_commands};
    for (auto& sprite : compiled.sprites) sb::Storyboard::resolve_triggers(sprite, events, budget);

    for (const float t : {-1.0f, 0.0f, 1000.0f, 1500.5f, compiled.storyboard_end}) {
        for (const auto& sprite : compiled.sprites) (void)sprite.state_at(t);
    }
    return 0;
}
