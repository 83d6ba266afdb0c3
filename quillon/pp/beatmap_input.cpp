#include "quillon/pp/beatmap_input.hpp"

#include "quillon/pp/difficulty_object.hpp"
#include "quillon/pp/input_span.hpp"

#include "tarnwick/mod_difficulty.hpp"
#include "tarnwick/mods.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

namespace quillon::pp {
namespace {

Vec2 to_vec(tarnwick::Vec2 v) { return {v.x, v.y}; }

NestedKind nested_kind(tarnwick::SliderEventKind kind) {
    switch (kind) {
    case tarnwick::SliderEventKind::Head: return NestedKind::Head;
    case tarnwick::SliderEventKind::Tick: return NestedKind::Tick;
    case tarnwick::SliderEventKind::Repeat: return NestedKind::Repeat;
    case tarnwick::SliderEventKind::Tail: return NestedKind::Tail;
    }
    return NestedKind::Tick;
}

// osu!stable's slider: its length in single precision, its end on the whole millisecond at or
// before where that length ends. The nested events keep their share of the slider's time, so
// repeats and the tail move with the end; a slider that would not end after it starts is kept.
void end_on_whole_millisecond(ObjectInput& out, double path_length, const tarnwick::Slider& slider) {
    const double exact = out.end_time - out.start_time;
    const double length = static_cast<float>(path_length);
    const double whole = std::floor(out.start_time + length * slider.span_count / slider.velocity) - out.start_time;
    if (!(exact > 0.0) || !(whole > 0.0) || !std::isfinite(whole)) return;
    const double share = whole / exact;
    out.end_time = out.start_time + whole;
    out.slider.span_duration = whole / slider.span_count;
    for (NestedObject& n : out.slider.nested) n.time = out.start_time + (n.time - out.start_time) * share;
    out.slider.nested.back().time = out.end_time;
}

// osu!stable's approach time: the whole millisecond at or below it, from the approach rate with
// Hard Rock's factor applied in double precision (not rounded back to single), so an AR of 7
// under Hard Rock shows objects for 480 ms, not 479. Only Flashlight's memory of what was
// shown reads it; the ratings take the approach rate itself.
double stable_preempt(float approach_rate, const tarnwick::ModSettings& mods) {
    double ar = approach_rate;
    if (mods.hard_rock) ar = std::min(ar * 1.4, 10.0);
    if (mods.easy) ar *= 0.5;
    return std::floor(preempt_for(ar));
}

ObjectInput object_input(tarnwick::HitObject& o, Client client) {
    ObjectInput out;
    out.start_time = o.start_time;
    out.end_time = o.end_time;
    out.position = to_vec(o.stacked_position());
    out.end_position = to_vec(o.stacked_end_position());
    if (o.spinner() != nullptr) {
        out.kind = ObjectKind::Spinner;
        return out;
    }
    auto* slider = std::get_if<tarnwick::Slider>(&o.kind);
    if (slider == nullptr) return out;

    out.kind = ObjectKind::Slider;
    out.slider.span_duration = slider->span_duration;
    out.slider.repeat_count = slider->span_count > 0 ? slider->span_count - 1 : 0;
    auto path = std::make_shared<const tarnwick::SliderPath>(std::move(slider->path));
    const tarnwick::Vec2 offset = o.stack_offset();
    out.slider.nested.reserve(slider->nested.size());
    for (const auto& e : slider->nested) {
        NestedObject n;
        n.kind = nested_kind(e.kind);
        n.time = e.time;
        // Each nested object sits on the path, stacked like its slider; the tail at the end.
        const tarnwick::Vec2 at = e.kind == tarnwick::SliderEventKind::Tail ? o.end_position
                                  : e.kind == tarnwick::SliderEventKind::Head
                                      ? o.position
                                      : o.position + path->position_at(e.path_progress);
        n.position = to_vec(at + offset);
        out.slider.nested.push_back(n);
    }
    out.slider.path_position = [path](double progress) { return to_vec(path->position_at(progress)); };
    if (client == Client::stable && !out.slider.nested.empty()) end_on_whole_millisecond(out, path->distance(), *slider);
    return out;
}

} // namespace

DifficultyInput difficulty_input(tarnwick::ProcessedBeatmap&& processed, std::uint32_t mods, Client client) {
    DifficultyInput in;
    const tarnwick::BeatmapDifficulty& d = processed.difficulty;
    in.approach_rate = d.approach_rate;
    in.overall_difficulty = d.overall_difficulty;
    in.drain_rate = d.hp_drain_rate;
    in.circle_size = d.circle_size;
    in.clock_rate = tarnwick::check_replay_mods(mods).clock_rate;
    in.mods = mods;
    in.radius = processed.hit_objects.empty() ? 64.0f * tarnwick::scale_for(d.circle_size)
                                              : processed.hit_objects.front().radius;
    in.objects.reserve(processed.hit_objects.size());
    for (auto& o : processed.hit_objects) in.objects.push_back(object_input(o, client));
    return in;
}

lumo::Result<DifficultyInput> difficulty_input(const tarnwick::Beatmap& beatmap, std::uint32_t mods, Client client) {
    if (beatmap.mode != 0) return lumo::fail("not an osu!standard beatmap");
    const tarnwick::ModSettings settings = tarnwick::check_replay_mods(mods);
    // osu!stable flattens arcs its own way; the points decide where lazy travel ends and so angles.
    const auto arcs = client == Client::stable ? tarnwick::ArcFlattening::eight_pixel_pieces : tarnwick::ArcFlattening::tolerance;
    auto processed = tarnwick::process_under_mods(beatmap, settings, arcs);
    if (!processed) return std::unexpected(std::move(processed.error()));
    DifficultyInput input = difficulty_input(std::move(*processed), mods, client);
    if (auto bounded = check_span(input); !bounded) return std::unexpected(std::move(bounded.error()));
    if (client == Client::stable) input.preempt = stable_preempt(beatmap.difficulty.approach_rate, settings);
    return input;
}

lumo::Result<DifficultyInput> difficulty_input(std::string_view osu_text, std::uint32_t mods, Client client) {
    const auto beatmap = tarnwick::parse_beatmap(osu_text);
    if (!beatmap) return std::unexpected(beatmap.error());
    return difficulty_input(*beatmap, mods, client);
}

} // namespace quillon::pp
