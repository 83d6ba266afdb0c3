/*
 * Turns a judged play into timed sample events, and works out when a slider's ball was followed.
 * collect_events pairs each object with the record at the same index and passes both to the code
 * for its kind, which appends to one shared Producer. A hit sounds at its judged time, but its
 * sample point is looked up 5 ms after its nominal time. build_schedule then sorts the events by
 * time, while custom_sample_names groups them in the order they were produced.
 */
#include "quillon/hitsound/schedule.hpp"

#include "pellory/hit_result.hpp"
#include "quillon/hitsound/folder_files.hpp"
#include "platform/sys/bisect.hpp"
#include "platform/sys/num.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace quillon::hitsound {

namespace {

using pellory::HitResult;

// Set, also when empty; a value that is not valid Unicode counts as unset.
bool debug_enabled() {
    const char* value = std::getenv("HITSOUND_DEBUG");
    return value != nullptr && valid_utf8(value);
}

// State shared by the produce functions during one collect_events call: the time window and the
// growing output. The samples are spans, not copies, so the data behind them must stay alive
// meanwhile.
struct Producer {
    BeatmapSamples samples;
    double from;
    double to;
    std::vector<HitsoundEvent> out;

    // Both ends belong to the window, so two windows that share an end would each return an event
    // lying on it. A NaN time is never in range.
    bool in_range(double t) const { return from <= t && t <= to; }

    void emit(const std::vector<PlayedSample>& played, double time, float x) {
        for (const auto& s : played) {
            out.push_back({s.file_name, s.sample_name, set_name(s.bank), time, s.custom_index, s.volume, x});
        }
    }

    SamplePoint point_at(double t) const { return sample_point_at(samples.sample_points, t); }
};

std::string judgement_text(const Judgement& j) {
    if (j.result == pellory::not_judged) return "None";
    return fmt::format("Some(({}, \"{}\"))", lumo::saturating_cast<std::int64_t>(j.time),
                       pellory::name(static_cast<HitResult>(j.result)));
}

// Shortest exact decimal, always with a fraction ("1000.0").
std::string float_text(double v) {
    std::string text = fmt::format("{}", v);
    // A point or an exponent already shows a fraction or scale, and the n catches "inf" and "nan",
    // so none of these gets ".0" added.
    if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
    return text;
}

void print_debug_line(const GameObject& g, const HitObjectSamples& record, std::span<const Snapshot> snapshots) {
    std::size_t nested = 0;
    // Counts judged parts with misses included, unlike the test that decides whether a part
    // sounds.
    for (const auto& part : g.parts) nested += part.result != pellory::not_judged ? 1 : 0;
    std::string runs = "[";
    for (const auto& [start, end] : tracking_runs(snapshots, g)) {
        if (runs.size() > 1) runs += ", ";
        runs += "(" + float_text(start) + ", " + float_text(end) + ")";
    }
    runs += "]";
    const std::string line = fmt::format("hitsound debug: slider #{} [{:.0f}..{:.0f}] head={} body={} nested={} runs={} whistle={}\n",
                                         g.index, g.start_time, g.end_time, judgement_text(g.head_judgement),
                                         judgement_text(g.judgement), nested, runs,
                                         (record.hitsound & whistle_bit) != 0 ? "true" : "false");
    std::fputs(line.c_str(), stderr);
}

void produce_slider(Producer& p, const GameModel& model, const GameObject& g, const HitObjectSamples& record) {
    // Duration of one pass in ms. Zero spans would divide by zero, so they give 0.
    const double span = g.span_count == 0 ? 0.0 : g.duration / static_cast<double>(g.span_count);
    // Node 0 is the head, node k the turn after k passes, and node span_count the end. Sound bits
    // and sample are looked up separately, so when a list is too short for k, only that value
    // falls back to the object's own.
    const auto node = [&](std::size_t k, double point_time) {
        const std::int64_t bits = k < record.node_sounds.size() ? record.node_sounds[k] : record.hitsound;
        const HitSample& sample = k < record.node_samples.size() ? record.node_samples[k] : record.sample;
        return samples_of_hit(bits, sample, p.point_at(point_time));
    };
    // Looked up once at the slider's start, so its ticks all share one set, index and volume even
    // if the sample point changes midway.
    const auto body = slider_body_sample(record, g.start_time, p.samples.sample_points).body;

    if (sounds(g.head_judgement.result) && p.in_range(g.head_judgement.time)) {
        p.emit(node(0, g.start_time + 5.0), g.head_judgement.time, g.position.x);
    }
    for (const auto& part : g.parts) {
        if (!sounds(part.result) || !p.in_range(part.judged_time)) continue;
        if (part.kind == PartKind::Tick) {
            p.out.push_back({body.file_name, "slidertick", set_name(body.bank), part.judged_time, body.custom_index,
                             body.volume, part.position.x});
        } else if (part.kind == PartKind::Repeat) {
            // A repeat with span_index 0 ends the first pass and is node 1. For a slider from 1000
            // with passes of 300 ms, its sample point is looked up at 1305.
            const std::size_t k = static_cast<std::size_t>(part.span_index) + 1;
            p.emit(node(k, g.start_time + static_cast<double>(k) * span + 5.0), part.judged_time, part.position.x);
        }
    }
    if (sounds(g.judgement.result) && p.in_range(g.judgement.time)) {
        // The end is the last node: 2 passes of 300 ms from 1000 look up node 2 at 1605. The
        // slider's overall judgement, not a part, decides whether and when it sounds.
        const auto k = static_cast<std::size_t>(g.span_count);
        p.emit(node(k, g.start_time + static_cast<double>(g.span_count) * span + 5.0), g.judgement.time,
               g.end_position.x);
    }
    // Printed for each slider once enabled, even when none of its events fell in the window.
    if (debug_enabled()) print_debug_line(g, record, model.snapshots);
}

void produce_spinner(Producer& p, const GameModel& model, const GameObject& g, const HitObjectSamples& record) {
    if (sounds(g.judgement.result) && p.in_range(g.judgement.time)) {
        p.emit(samples_of_hit(record.hitsound, record.sample, p.point_at(record.end_time + 5.0)), g.judgement.time,
               g.position.x);
    }
    // Bonus sounds follow the timing line at the spinner's start, not the object's own sample.
    const SamplePoint point = p.point_at(record.start_time);
    // The file name still comes from the object, while set, index and volume come from the point.
    // The x stays at 256 wherever the spinner lies.
    const auto bonus = [&](std::string_view name, double time) {
        p.out.push_back({record.sample.file_name, name, set_name(point.sample_set), time, point.custom_index,
                         point.volume, 256.0f});
    };
    // The marks of all spinners share one list, hence the match on the object index. Marks that
    // are not large give no event.
    for (const auto& mark : model.spinner_bonus_marks) {
        if (mark.object_index == g.index && mark.large && p.in_range(mark.time)) bonus("spinnerbonus", mark.time);
    }
    for (const auto& mark : model.spinner_max_marks) {
        if (mark.object_index == g.index && p.in_range(mark.time)) bonus("spinnerbonus-max", mark.time);
    }
}

// The first break always sounds; later ones only after a combo of at least 21.
void produce_combo_breaks(Producer& p, const GameModel& model) {
    std::uint32_t previous = 0;
    bool first = true;
    for (const auto& point : model.score_timeline) {
        // Only a fall from above 0 is a break, so repeated zeros count once. The combos 5, 0, 20,
        // 0, 21, 0 sound at the first and third break, since 20 is too short for a later one.
        if (point.combo == 0 && previous != 0) {
            if ((first || previous >= 21) && p.in_range(point.time)) {
                p.out.push_back({std::nullopt, "combobreak", "normal", point.time, 0, 100, 256.0f});
            }
            // Cleared even when the break lies outside the window. A partial window therefore
            // picks the same breaks as the full play does, instead of treating its own first break
            // as the first of all.
            first = false;
        }
        previous = point.combo;
    }
}

} // namespace

// The not_judged marker is ruled out before the cast to HitResult. Results not listed as silent
// sound by default, so a new kind of miss would have to be added here.
bool sounds(std::uint8_t result) {
    if (result == pellory::not_judged) return false;
    switch (static_cast<HitResult>(result)) {
    case HitResult::None:
    case HitResult::Miss:
    case HitResult::LargeTickMiss:
    case HitResult::SmallTickMiss:
    case HitResult::IgnoreMiss: return false;
    default: return true;
    }
}

// The window filters judged times, not objects, so each call walks the whole play however narrow
// the window is.
std::vector<HitsoundEvent> collect_events(const GameModel& model, BeatmapSamples samples, double from, double to) {
    if (model.objects.size() != samples.hit_samples.size()) return {};
    Producer p{samples, from, to, {}};
    for (std::size_t i = 0; i < model.objects.size(); ++i) {
        const GameObject& g = model.objects[i];
        const HitObjectSamples& record = samples.hit_samples[i];
        switch (g.kind) {
        case ObjectKind::Circle:
            if (sounds(g.judgement.result) && p.in_range(g.judgement.time)) {
                p.emit(samples_of_hit(record.hitsound, record.sample, p.point_at(g.end_time + 5.0)), g.judgement.time,
                       g.position.x);
            }
            break;
        case ObjectKind::Slider: produce_slider(p, model, g, record); break;
        case ObjectKind::Spinner: produce_spinner(p, model, g, record); break;
        }
    }
    produce_combo_breaks(p, model);
    // A member of a local object is not moved on return by itself; without the move the whole list
    // would be copied.
    return std::move(p.out);
}

std::vector<HitsoundEvent> build_schedule(const GameModel& model, BeatmapSamples samples) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    auto events = collect_events(model, samples, -inf, inf);
    // Stability keeps production order among events at the same time, such as the several samples
    // of one hit.
    std::stable_sort(events.begin(), events.end(),
                     [](const HitsoundEvent& a, const HitsoundEvent& b) { return lumo::total_less(a.time, b.time); });
    return events;
}

std::vector<std::pair<std::vector<HitSampleInfo>, double>> custom_sample_names(const GameModel& model) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    const auto events = collect_events(model, {model.sample_points, model.hit_samples}, -inf, inf);
    std::vector<std::pair<std::vector<HitSampleInfo>, double>> groups;
    std::int64_t last_key = 0;
    for (const auto& e : events) {
        // Keeps names such as "hitnormal" and "hitwhistle"; slider ticks, spinner bonuses and
        // combo breaks drop out.
        if (!e.sample_name.starts_with("hit")) continue;
        HitSampleInfo info{std::string(e.sample_name), std::string(e.sample_set),
                           e.custom_index > 1 ? std::optional(std::to_string(e.custom_index)) : std::nullopt};
        // Whole microseconds let times that differ by a rounding error share a group: 1000.0001
        // and 1000.0004 ms both give the key 1000000.
        const auto key = lumo::saturating_cast<std::int64_t>(lumo::round_half_away(e.time * 1000.0));
        // Only the latest group is compared, and the events are not sorted, so a time that returns
        // after another one opens a new group. A group keeps the time of its first event. The
        // empty check comes first because last_key means nothing before there is a group.
        if (!groups.empty() && key == last_key) {
            groups.back().first.push_back(std::move(info));
        } else {
            groups.emplace_back(std::vector<HitSampleInfo>{std::move(info)}, e.time);
            last_key = key;
        }
    }
    return groups;
}

// Joins neighbouring tracked snapshots into runs. Each tracked snapshot holds until the next one,
// so tracking at 100 and 116 but not at 132 gives the run 100..132.
std::vector<std::pair<double, double>> tracking_runs(std::span<const Snapshot> snapshots, const GameObject& slider) {
    std::vector<std::pair<double, double>> runs;
    bool open = false;
    // Snapshots are in time order and none before the slider's start qualifies, so the walk
    // may begin there and end after its end.
    const std::size_t first =
        lumo::partition_point(snapshots, [&](const Snapshot& s) { return s.time < slider.start_time; });
    for (std::size_t i = first; i < snapshots.size(); ++i) {
        const Snapshot& s = snapshots[i];
        const bool tracked = std::any_of(s.sliders.begin(), s.sliders.end(), [&](const pellory::SnapshotSlider& e) {
            return e.object == slider.index && e.tracking;
        });
        if (s.time > slider.end_time) break;
        if (!tracked || s.time < slider.start_time) {
            open = false;
            continue;
        }
        // The last snapshot has no follower and adds no length, so a run made of it alone starts
        // and ends at one time. The end comes from the next snapshot even if that lies past the
        // slider's end. The max keeps a run from ending before it starts.
        const double end = i + 1 < snapshots.size() ? std::max(s.time, snapshots[i + 1].time) : s.time;
        if (!open) {
            runs.emplace_back(s.time, end);
            open = true;
        } else {
            runs.back().second = end;
        }
    }
    return runs;
}

} // namespace quillon::hitsound
