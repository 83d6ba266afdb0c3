// lumo-inspect beatmap FILE: the parsed beatmap as JSON.

#include "tarnwick/beatmap.hpp"
#include "tools/lumo-inspect/command.hpp"

#include <fmt/format.h>

#include <cmath>
#include <string>

namespace {

using inspect::Json;

// JSON has no NaN or infinity; such values print as null.
Json number(double v) { return std::isfinite(v) ? Json(v) : Json(nullptr); }
// An f32 prints as its shortest text (1.4, not 1.399999976158142).
Json number(float v) { return std::isfinite(v) ? Json(std::stod(fmt::format("{}", v))) : Json(nullptr); }

Json optional_text(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

char curve_letter(tarnwick::SplineType kind) {
    switch (kind) {
    case tarnwick::SplineType::Catmull: return 'C';
    case tarnwick::SplineType::Linear: return 'L';
    case tarnwick::SplineType::PerfectCurve: return 'P';
    case tarnwick::SplineType::BSpline:
    case tarnwick::SplineType::BSplineWithDegree: return 'B';
    }
    return 'B';
}

Json object_json(const tarnwick::ParsedHitObject& object) {
    Json o;
    o["kind"] = object.slider() ? "slider" : object.spinner() ? "spinner" : "circle";
    o["start"] = number(object.start_time);
    // A slider's end needs its velocity from the timing, which hit-object processing computes;
    // the reader alone does not know it.
    if (const auto* spinner = object.spinner()) o["end"] = number(spinner->end_time);
    else if (object.slider()) o["end"] = nullptr;
    else o["end"] = number(object.start_time);
    o["x"] = number(object.position.x);
    o["y"] = number(object.position.y);
    o["new_combo"] = object.new_combo;
    if (const auto* slider = object.slider()) {
        const auto& points = slider->path.control_points();
        const auto first = !points.empty() && points.front().type ? points.front().type->kind
                                                                  : tarnwick::SplineType::Linear;
        o["curve"] = std::string(1, curve_letter(first));
        o["repeats"] = slider->repeat_count;
        o["length"] = number(slider->path.distance());
        Json path = Json::array();
        for (const auto& p : slider->path.calculated_path()) path.push_back({number(p.x), number(p.y)});
        o["path"] = std::move(path);
    }
    return o;
}

int run(inspect::Args args);

const inspect::Registration registration("beatmap", "FILE", run);

int run(inspect::Args args) {
    if (args.size() != 1) {
        for (const auto& command : inspect::commands()) {
            if (command.name == "beatmap") return inspect::usage(command);
        }
    }
    std::string text;
    std::string error;
    if (!inspect::read_file(args[0], text, error)) return inspect::fail(error);
    const auto map = tarnwick::parse_beatmap(text);
    if (!map) return inspect::fail(map.error().message());

    const auto& d = map->difficulty;
    Json doc;
    doc["format_version"] = map->format_version;
    doc["mode"] = map->mode;
    doc["title"] = map->title;
    doc["artist"] = map->artist;
    doc["version"] = map->version;
    doc["difficulty"] = {{"hp_drain_rate", number(d.hp_drain_rate)},
                         {"circle_size", number(d.circle_size)},
                         {"overall_difficulty", number(d.overall_difficulty)},
                         {"approach_rate", number(d.approach_rate)},
                         {"slider_multiplier", number(d.slider_multiplier)},
                         {"slider_tick_rate", number(d.slider_tick_rate)}};
    doc["timing_points"] = map->timing_points.size();
    Json breaks = Json::array();
    for (const auto& b : map->breaks) breaks.push_back({{"start", number(b.start)}, {"end", number(b.end)}});
    doc["breaks"] = std::move(breaks);
    doc["background"] = optional_text(map->background);
    doc["video"] = map->video ? Json{{"file_name", map->video->file_name},
                                     {"start_offset", number(map->video->start_offset)}}
                              : Json(nullptr);
    Json objects = Json::array();
    for (const auto& object : map->hit_objects) objects.push_back(object_json(object));
    doc["objects"] = std::move(objects);
    return inspect::print(doc);
}

} // namespace
