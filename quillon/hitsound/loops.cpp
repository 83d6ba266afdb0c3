/*
 * Builds the lasting sounds of a play and computes how each one plays at a given time. build_loops
 * walks the objects and their sample records side by side: sliders take their spans from
 * tracking_runs, spinners from the turning speed between snapshots, and an object without spans
 * gives no loop. loop_params later needs the same model again, because a slider's source holds
 * only an object index, while a spinner's source carries its own rotations.
 */
#include "quillon/hitsound/loops.hpp"

#include "platform/sys/bisect.hpp"
#include "platform/sys/num.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quillon::hitsound {

namespace {

using Spans = std::vector<std::pair<double, double>>;

// A turning speed above this (degrees per ms) counts as spinning.
constexpr double spin_speed = 0.1005;
// Bursts of spinning closer than this (ms) play as one span.
constexpr double span_join_gap = 100.0;

// Appends this spinner's entry from each snapshot to rotations, also outside its start and end,
// then returns the spans of fast turning. The caller keeps rotations, since the pitch is computed
// from them later.
Spans spin_spans(const GameObject& g, std::vector<std::pair<double, float>>& rotations, std::span<const Snapshot> snapshots) {
    for (const auto& s : snapshots) {
        for (const auto& entry : s.spinners) {
            if (entry.object == g.index) {
                rotations.emplace_back(s.time, entry.turned);
                break;
            }
        }
    }
    // The speed is measured over the step that ends at k, so the first entry never counts. A turn
    // of 2 degrees in 16 ms is 0.125 per ms and counts; 1.5 degrees is about 0.094 and does not.
    // Two entries at the same time are refused before the division.
    const auto spinning = [&](std::size_t k) {
        if (k == 0) return false;
        const auto [t, a] = rotations[k];
        const auto [t0, a0] = rotations[k - 1];
        const double dt = t - t0;
        return g.start_time <= t && t < g.end_time && dt > 0 && std::abs(a - a0) / dt > spin_speed;
    };
    Spans spans;
    std::optional<double> open;
    // Needs open to be set. The gap runs from the previous span's end to the new start: 0..200 and
    // 290..400 become 0..400, while a start at 301 begins a span of its own.
    const auto close = [&](double end) {
        if (!spans.empty() && *open - spans.back().second <= span_join_gap) {
            spans.back().second = end;
        } else {
            spans.emplace_back(*open, end);
        }
        open.reset();
    };
    for (std::size_t k = 0; k < rotations.size(); ++k) {
        const bool now = spinning(k);
        if (now && !open) open = rotations[k].first;
        else if (!now && open) close(rotations[k].first);
    }
    // Turning that lasts up to the final entry has no slower entry to close it, so the span ends
    // with the object.
    if (open) close(g.end_time);
    return spans;
}

LoopingSound spinner_loop(const GameObject& g, const HitObjectSamples& record, BeatmapSamples samples,
                          Spans spans, std::vector<std::pair<double, float>> rotations) {
    const SamplePoint point = sample_point_at(samples.sample_points, record.start_time);
    const HitSample& s = record.sample;
    // A set number beyond Drum means the object names no set of its own, and the sample point's is
    // taken. Index and volume fall back to the point in the same way when they are 0 or less.
    const SampleSet set = s.normal_set <= static_cast<std::uint8_t>(SampleSet::Drum) ? static_cast<SampleSet>(s.normal_set)
                                                                                     : point.sample_set;
    return {std::move(spans),
            s.file_name,
            SpinnerSource{std::move(rotations), g.spins_required},
            "spinnerspin",
            set_name(set),
            s.custom_index > 0 ? s.custom_index : point.custom_index,
            s.volume > 0 ? s.volume : point.volume};
}

// A loop without spans has no start, and infinity sorts it behind those that have a finite one.
double first_start(const LoopingSound& loop) {
    return loop.spans.empty() ? std::numeric_limits<double>::infinity() : loop.spans.front().first;
}

} // namespace

std::vector<PlayedSample> slider_loop_samples(const std::vector<PlayedSample>& samples, const PlayedSample& body,
                                              std::int64_t bits) {
    std::vector<PlayedSample> out{{body.file_name, "sliderslide", body.custom_index, body.volume, body.bank}};
    if ((bits & whistle_bit) != 0) {
        // Only the bank comes from the hitwhistle sample, if there is one. Index and volume stay
        // those of the body, and the body's file name is not passed on.
        const auto whistle = std::find_if(samples.begin(), samples.end(),
                                          [](const PlayedSample& s) { return s.sample_name == "hitwhistle"; });
        const SampleSet bank = whistle != samples.end() ? whistle->bank : body.bank;
        out.push_back({std::nullopt, "sliderwhistle", body.custom_index, body.volume, bank});
    }
    return out;
}

std::vector<LoopingSound> build_loops(const GameModel& model, BeatmapSamples samples) {
    if (model.objects.size() != samples.hit_samples.size()) return {};
    std::vector<LoopingSound> loops;
    for (std::size_t i = 0; i < model.objects.size(); ++i) {
        const GameObject& g = model.objects[i];
        const HitObjectSamples& record = samples.hit_samples[i];
        if (g.kind == ObjectKind::Slider) {
            const auto runs = tracking_runs(model.snapshots, g);
            if (runs.empty()) continue;
            const auto hit = slider_body_sample(record, g.start_time, samples.sample_points);
            for (const auto& s : slider_loop_samples(hit.samples, hit.body, record.hitsound)) {
                loops.push_back({runs, s.file_name, SliderSource{g.index}, s.sample_name, set_name(s.bank),
                                 s.custom_index, s.volume});
            }
        } else if (g.kind == ObjectKind::Spinner) {
            std::vector<std::pair<double, float>> rotations;
            auto spans = spin_spans(g, rotations, model.snapshots);
            if (spans.empty()) continue;
            loops.push_back(spinner_loop(g, record, samples, std::move(spans), std::move(rotations)));
        }
    }
    // Stability keeps object order for equal starts, and a slider's slide ahead of its whistle.
    std::stable_sort(loops.begin(), loops.end(), [](const LoopingSound& a, const LoopingSound& b) {
        return lumo::total_less(first_start(a), first_start(b));
    });
    return loops;
}

double rotation_at(std::span<const std::pair<double, float>> rotations, double t) {
    if (rotations.empty()) return 0.0;
    // Index of the first entry at or after t. The search is by halves, so the entries must be in
    // time order.
    const std::size_t k = lumo::partition_point(rotations, [t](const std::pair<double, float>& r) { return r.first < t; });
    if (k < rotations.size() && rotations[k].first == t) return rotations[k].second;
    if (k == 0) return rotations.front().second;
    if (k == rotations.size()) return rotations.back().second;
    const auto [t0, a0] = rotations[k - 1];
    const auto [t1, a1] = rotations[k];
    if (!(t1 > t0)) return a0;
    // With 90 degrees at 100 ms and 180 at 200 ms, t = 150 gives 135. Widening a1 first makes the
    // subtraction run in double.
    return a0 + (t - t0) * (static_cast<double>(a1) - a0) / (t1 - t0);
}

LoopParams loop_params(const LoopingSound& loop, std::size_t span_index, double t, bool follow_spin,
                       const GameModel& model) {
    // Volumes below 5 are raised to 5, so a volume of 0 still plays at 0.05 before any fade.
    const double base = std::max(loop.volume, 5) / 100.0;
    if (const auto* slider = std::get_if<SliderSource>(&loop.source)) {
        if (slider->object_index >= model.objects.size()) return {1.0, base, 256.0f};
        const GameObject& g = model.objects[slider->object_index];
        double p = g.duration > 0 ? (t - g.start_time) / g.duration : 0.0;
        p = std::clamp(p, 0.0, 1.0);
        // q counts passes along the path, and odd passes run backwards. With 3 spans in 600 ms,
        // 250 ms after the start gives q = 1.25, so n = 1, f = 0.25 and the position is taken at
        // 0.75. At the very end q = 3 and f = 0, which gives 1.0, the far end.
        const double q = static_cast<double>(g.span_count) * p;
        const double n = std::trunc(q);
        const double f = q - n;
        const bool odd = (lumo::saturating_cast<std::int32_t>(n) & 1) != 0;
        return {1.0, base, g.slider_position_at(odd ? 1.0 - f : f).x};
    }
    const auto& spinner = std::get<SpinnerSource>(loop.source);
    double volume = base;
    if (span_index < loop.spans.size()) {
        const auto [s, e] = loop.spans[span_index];
        // Fades in over 300 ms from the start and out over 240 ms after the end. For a span of
        // 1000..2000 the factor is 0.5 at 1150, 1 from 1300 to 2000, 0.5 at 2120 and 0 from 2240
        // on.
        const double fade = t <= e ? std::clamp((t - s) / 300.0, 0.0, 1.0) : std::clamp(1.0 - (t - e) / 240.0, 0.0, 1.0);
        volume = base * fade;
    }
    double rate = 1.0;
    if (follow_spin) {
        const double spins = rotation_at(spinner.rotations, t) / 360.0;
        // With 4 spins required, 720 degrees are 2 spins: 20000 + 40000 * 2 / 4 = 40000, a rate of
        // about 0.91. A full spinner reaches 60000, about 1.36, and further turning raises it up
        // to the cap of about 2.27. A requirement of 0 or less counts as full.
        const double frequency =
            spinner.spins_required > 0 ? 20000.0 + 40000.0 * spins / spinner.spins_required : 20000.0 + 40000.0;
        rate = std::min(frequency / 44100.0, 100000.0 / 44100.0);
    }
    return {rate, volume, 256.0f};
}

} // namespace quillon::hitsound
