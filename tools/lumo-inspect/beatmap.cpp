// lumo-inspect beatmap FILE [--mods BITS]: the parsed beatmap as JSON, with the values hit-object
// processing derives under the mods (stacking, combos, slider events).

#include "tarnwick/beatmap.hpp"
#include "tarnwick/mod_difficulty.hpp"
#include "tarnwick/process.hpp"
#include "tools/lumo-inspect/command.hpp"

#include <fmt/format.h>

#include <cmath>
#include <string>

namespace {

using inspect::Json;
using inspect::number;
using inspect::optional_text;

// An f32 prints as its shortest text (1.4, not 1.399999976158142); non-finite values as null.
Json f32_number(float v) { return std::isfinite(v) ? Json(std::stod(fmt::format("{}", v))) : Json(nullptr); }

// Gives the letter a .osu file uses for the curve type. Both B-spline kinds print as B, so the
// output does not tell them apart.
char curve_letter(tarnwick::SplineType kind) {
    switch (kind) {
    case tarnwick::SplineType::Catmull: return 'C';
    case tarnwick::SplineType::Linear: return 'L';
    case tarnwick::SplineType::PerfectCurve: return 'P';
    case tarnwick::SplineType::BSpline:
    case tarnwick::SplineType::BSplineWithDegree: return 'B';
    }
    // Reached only by a value that no case names; it keeps the function from ending without a
    // result.
    return 'B';
}

const char* event_kind(tarnwick::SliderEventKind kind) {
    switch (kind) {
    case tarnwick::SliderEventKind::Head: return "head";
    case tarnwick::SliderEventKind::Tick: return "tick";
    case tarnwick::SliderEventKind::Repeat: return "repeat";
    case tarnwick::SliderEventKind::Tail: return "tail";
    }
    return "";
}

// Adds the values that come from processing to an object that object_json has already filled. The
// events key is written for sliders only.
void add_processed(Json& o, const tarnwick::HitObject& object) {
    o["end"] = number(object.end_time);
    o["stack_height"] = object.stack_height;
    const auto stacked = object.stacked_position();
    o["stacked_x"] = f32_number(stacked.x);
    o["stacked_y"] = f32_number(stacked.y);
    // The index counts from 0 and the printed number from 1, so index 0 prints as 1; combo_index
    // below is printed unchanged.
    o["combo_number"] = object.index_in_combo + 1;
    o["combo_index"] = object.combo_index;
    if (const auto* slider = object.slider()) {
        Json events = Json::array();
        for (const auto& e : slider->nested) {
            // The path yields an offset from the slider's own position, so the stacked position is
            // added to it: stacked at (100, 100) with an offset of (50, 0), the event lies at
            // (150, 100).
            const auto at = object.stacked_position() + slider->path.position_at(e.path_progress);
            events.push_back({{"kind", event_kind(e.kind)}, {"time", number(e.time)}, {"x", f32_number(at.x)},
                              {"y", f32_number(at.y)}});
        }
        o["events"] = std::move(events);
    }
}

// Writes the object as parsed, before mods and stacking, so x and y can differ from the stacked_x
// and stacked_y added later. Circles and spinners lack the curve, repeats, length and path keys
// altogether rather than holding null there.
Json object_json(const tarnwick::ParsedHitObject& object) {
    Json o;
    o["kind"] = object.slider() ? "slider" : object.spinner() ? "spinner" : "circle";
    o["start"] = number(object.start_time);
    // The JSON type keeps keys in insertion order, so this null holds the place after start; the
    // later assignment replaces the value without moving the key.
    o["end"] = nullptr;  // filled from the processed object
    o["x"] = f32_number(object.position.x);
    o["y"] = f32_number(object.position.y);
    o["new_combo"] = object.new_combo;
    if (const auto* slider = object.slider()) {
        const auto& points = slider->path.control_points();
        // One letter stands for the whole path, taken from its first control point; types set on
        // later points are not shown. With no points, or no type on the first, the curve counts as
        // linear and prints L.
        const auto first = !points.empty() && points.front().type ? points.front().type->kind
                                                                  : tarnwick::SplineType::Linear;
        o["curve"] = std::string(1, curve_letter(first));
        o["repeats"] = slider->repeat_count;
        o["length"] = number(slider->path.distance());
        Json path = Json::array();
        for (const auto& p : slider->path.calculated_path()) path.push_back({f32_number(p.x), f32_number(p.y)});
        o["path"] = std::move(path);
    }
    return o;
}

int run_beatmap(inspect::Args args);

const inspect::Registration beatmap_registration("beatmap", "FILE [--mods BITS]", run_beatmap);

int run_beatmap(inspect::Args args) {
    const auto parsed = inspect::file_and_mods(args, "beatmap");
    // The error is already an exit code and its message has been printed, so it is returned as it
    // is.
    if (!parsed) return parsed.error();
    const auto& file = parsed->file;
    const tarnwick::Mods mods = parsed->mods;
    std::string text;
    std::string error;
    if (!inspect::read_file(file, text, error)) return inspect::fail(error);
    const auto map = tarnwick::parse_beatmap(text);
    if (!map) return inspect::fail(map.error().message());
    const auto settings = tarnwick::check_replay_mods(mods);
    // Processing yields a second result beside the parsed map, and both are needed below: one for
    // what the file says, the other for what the mods make of it.
    const auto processed = tarnwick::process_under_mods(*map, settings);
    if (!processed) return inspect::fail(processed.error().message());
    const auto& difficulty = processed->difficulty;

    // Two difficulties are in use from here: d holds the file's values and fills the difficulty
    // object, while preempt, scale and radius come from the one processed under the mods.
    const auto& d = map->difficulty;
    Json doc;
    doc["format_version"] = map->format_version;
    doc["mode"] = map->mode;
    doc["title"] = map->title;
    doc["artist"] = map->artist;
    doc["version"] = map->version;
    doc["difficulty"] = {{"hp_drain_rate", f32_number(d.hp_drain_rate)},
                         {"circle_size", f32_number(d.circle_size)},
                         {"overall_difficulty", f32_number(d.overall_difficulty)},
                         {"approach_rate", f32_number(d.approach_rate)},
                         {"slider_multiplier", f32_number(d.slider_multiplier)},
                         {"slider_tick_rate", f32_number(d.slider_tick_rate)}};
    doc["timing_points"] = map->timing_points.size();
    doc["mods"] = mods;
    doc["preempt"] = number(tarnwick::preempt_for(difficulty.approach_rate));
    const float scale = tarnwick::scale_for(difficulty.circle_size);
    // The radius follows from the scale: a scale of 0.5 gives 32.
    doc["radius"] = f32_number(64.0f * scale);
    doc["scale"] = f32_number(scale);
    Json breaks = Json::array();
    for (const auto& b : map->breaks) breaks.push_back({{"start", number(b.start)}, {"end", number(b.end)}});
    doc["breaks"] = std::move(breaks);
    doc["background"] = optional_text(map->background);
    doc["video"] = map->video ? Json{{"file_name", map->video->file_name},
                                     {"start_offset", number(map->video->start_offset)}}
                              : Json(nullptr);
    Json objects = Json::array();
    // Parsed and processed objects are paired by index, so this relies on processing keeping their
    // number and order.
    for (std::size_t i = 0; i < map->hit_objects.size(); ++i) {
        Json o = object_json(map->hit_objects[i]);
        // Must follow object_json, whose null end it overwrites; in the other order the end time
        // would be lost.
        add_processed(o, processed->hit_objects[i]);
        objects.push_back(std::move(o));
    }
    doc["objects"] = std::move(objects);
    return inspect::print(doc);
}

} // namespace
