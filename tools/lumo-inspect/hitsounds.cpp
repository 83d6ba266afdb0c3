// lumo-inspect hitsounds FILE [--mods BITS]: the hitsound schedule of the automatic play (its
// length and first events) and the looping sounds with their spans.

#include "quillon/game/game_model.hpp"
#include "quillon/hitsound/loops.hpp"
#include "quillon/hitsound/schedule.hpp"
#include "tools/lumo-inspect/command.hpp"

#include <charconv>
#include <optional>
#include <string>

namespace {

using inspect::Json;
using inspect::number;

// Events printed in full; the rest only counted.
constexpr std::size_t shown_events = 50;

// One sound of the schedule as JSON; file_name is null when the event carries no file of its own.
Json event_json(const quillon::hitsound::HitsoundEvent& e) {
    return {{"time", number(e.time)},
            {"sample_name", e.sample_name},
            {"sample_set", e.sample_set},
            {"custom_index", e.custom_index},
            {"volume", e.volume},
            {"x", number(e.x)},
            {"file_name", e.file_name ? Json(*e.file_name) : Json(nullptr)}};
}

Json loop_json(const quillon::hitsound::LoopingSound& loop) {
    Json spans = Json::array();
    // Each span becomes a two-element array of start and end, such as [1200, 1850].
    for (const auto& [s, e] : loop.spans) spans.push_back({number(s), number(e)});
    Json o{{"sample_name", loop.sample_name},
           {"sample_set", loop.sample_set},
           {"custom_index", loop.custom_index},
           {"volume", loop.volume},
           {"file_name", loop.file_name ? Json(*loop.file_name) : Json(nullptr)}};
    // The source is either a slider, printed as its object index, or a spinner, printed as how
    // many rotation entries it has and the spins it requires. The else branch relies on there
    // being just these two: std::get throws on any other alternative.
    if (const auto* slider = std::get_if<quillon::hitsound::SliderSource>(&loop.source)) {
        o["source"] = {{"slider", slider->object_index}};
    } else {
        const auto& spinner = std::get<quillon::hitsound::SpinnerSource>(loop.source);
        o["source"] = {{"spinner_rotations", spinner.rotations.size()},
                       {"spins_required", number(spinner.spins_required)}};
    }
    o["spans"] = std::move(spans);
    return o;
}

int run_hitsounds(inspect::Args args);

const inspect::Registration hitsounds_registration("hitsounds", "FILE [--mods BITS]", run_hitsounds);

// Loads the map, then derives the one-off events and the loops from the same model and samples, so
// the two lists describe the same play.
int run_hitsounds(inspect::Args args) {
    const auto parsed = inspect::file_and_mods(args, "hitsounds");
    // The error is already an exit code and is returned as it stands.
    if (!parsed) return parsed.error();
    const auto& file = parsed->file;
    const std::uint32_t mods = parsed->mods;
    const auto model = quillon::GameModel::load(file, mods, false, false);
    if (!model) return inspect::fail(model.error().message());
    // Pairs the model's sample points with its hit samples once, for both builders below.
    const quillon::hitsound::BeatmapSamples samples{model->sample_points, model->hit_samples};
    const auto schedule = quillon::hitsound::build_schedule(*model, samples);
    const auto loops = quillon::hitsound::build_loops(*model, samples);

    Json events = Json::array();
    // Stops at the shorter of the schedule and the limit: of 120 events the first 50 are printed,
    // while event_count still says 120. Loops have no such limit.
    for (std::size_t i = 0; i < schedule.size() && i < shown_events; ++i) events.push_back(event_json(schedule[i]));
    Json loop_list = Json::array();
    for (const auto& loop : loops) loop_list.push_back(loop_json(loop));
    Json doc;
    doc["objects"] = model->objects.size();
    doc["event_count"] = schedule.size();
    doc["events"] = std::move(events);
    doc["loop_count"] = loops.size();
    doc["loops"] = std::move(loop_list);
    return inspect::print(doc);
}

} // namespace
