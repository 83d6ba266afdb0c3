// lumo-inspect trigger-events OSU [--mods BITS]: the game events of the automatic play that
// storyboard triggers react to, and how many commands they fire in the beatmap's storyboard.

#include "quillon/game/game_model.hpp"
#include "quillon/storyboard/trigger_events.hpp"
#include "tarnwick/storyboard/loading.hpp"
#include "tarnwick/storyboard/timeline.hpp"
#include "tools/lumo-inspect/command.hpp"

#include <cmath>

namespace {

using inspect::Json;
using tarnwick::storyboard::TriggerKind;

int run_trigger_events(inspect::Args args);

const inspect::Registration trigger_events_registration("trigger-events", "OSU [--mods BITS]", run_trigger_events);

const char* trigger_kind_name(TriggerKind kind) {
    switch (kind) {
    case TriggerKind::Passing: return "Passing";
    case TriggerKind::Failing: return "Failing";
    case TriggerKind::HitObjectHit: return "HitObjectHit";
    case TriggerKind::HitSound: return "HitSound";
    }
    return "?";
}

int run_trigger_events(inspect::Args args) {
    const auto parsed = inspect::file_and_mods(args, "trigger-events");
    if (!parsed) return parsed.error();
    const auto model = quillon::GameModel::load(parsed->file, parsed->mods, false, false);
    if (!model) return inspect::fail(model.error().message());
    const auto events = quillon::storyboard::build_trigger_events(*model);

    std::size_t counts[4] = {};
    Json list = Json::array();
    for (const auto& e : events) {
        ++counts[static_cast<int>(e.kind)];
        Json samples = Json::array();
        for (const auto& s : e.samples) {
            samples.push_back({{"name", s.name},
                               {"bank", s.bank},
                               {"index", s.custom_index ? Json(*s.custom_index) : Json(nullptr)}});
        }
        list.push_back({{"kind", trigger_kind_name(e.kind)},
                        {"time", std::isfinite(e.time) ? Json(e.time) : Json(nullptr)},
                        {"samples", std::move(samples)}});
    }

    // Fired as the renderer does: every sprite of the storyboard against one shared budget.
    Json fired = nullptr;
    if (auto loaded = tarnwick::storyboard::read_folder_scripts(parsed->file, true)) {
        auto compiled = tarnwick::storyboard::compile_timelines(std::move(loaded->storyboard));
        tarnwick::storyboard::TriggerBudget budget;
        const auto before = budget.remaining;
        if (!events.empty()) {
            for (auto& sprite : compiled.sprites) tarnwick::storyboard::Storyboard::resolve_triggers(sprite, events, budget);
        }
        fired = before - budget.remaining;
    }

    return inspect::print(Json{{"passing", counts[static_cast<int>(TriggerKind::Passing)]},
                               {"failing", counts[static_cast<int>(TriggerKind::Failing)]},
                               {"hit_object_hit", counts[static_cast<int>(TriggerKind::HitObjectHit)]},
                               {"hit_sound", counts[static_cast<int>(TriggerKind::HitSound)]},
                               {"list", std::move(list)},
                               {"fired_commands", std::move(fired)}});
}

} // namespace
