/*
 * Builds the list of samples for one hit by laying the object's own settings over the sample point
 * in force. An index or volume that is not positive, or a set number past Drum, means the point's
 * value is used. Callers find the point by time and pass it in, while the slider function does
 * both steps itself.
 */
#include "quillon/hitsound/hit_samples.hpp"

#include "platform/sys/bisect.hpp"

namespace quillon::hitsound {

namespace {

SampleSet bank_or(std::uint8_t set, SampleSet fallback) {
    return set <= static_cast<std::uint8_t>(SampleSet::Drum) ? static_cast<SampleSet>(set) : fallback;
}

} // namespace

std::string_view set_name(SampleSet set) {
    switch (set) {
    case SampleSet::Soft: return "soft";
    case SampleSet::Drum: return "drum";
    case SampleSet::Normal: break;
    }
    return "normal";
}

SamplePoint sample_point_at(std::span<const SamplePoint> points, double t) {
    if (points.empty()) return SamplePoint{};
    // The bisection needs `points` sorted by time. With points at 0 and 1000, t = 1000 gives
    // `after` = 2 and so the second point.
    const std::size_t after = lumo::partition_point(points, [t](const SamplePoint& p) { return p.time <= t; });
    return after == 0 ? points.front() : points[after - 1];
}

std::vector<PlayedSample> samples_of_hit(std::int64_t bits, const HitSample& sample, const SamplePoint& point) {
    const std::int32_t index = sample.custom_index > 0 ? sample.custom_index : point.custom_index;
    const std::int32_t volume = sample.volume > 0 ? sample.volume : point.volume;
    std::vector<PlayedSample> out;
    if (sample.file_name && !sample.file_name->empty()) {
        // The object's own file replaces only the "hitnormal" sample and ignores the point's index
        // and set; volume and additions still apply.
        out.push_back({sample.file_name, "hitnormal", 1, volume, SampleSet::Normal});
    } else {
        out.push_back({std::nullopt, "hitnormal", index, volume, bank_or(sample.normal_set, point.sample_set)});
    }
    const SampleSet addition = bank_or(sample.addition_set, point.sample_set);
    for (const auto& [bit, name] : {std::pair{finish_bit, "hitfinish"}, std::pair{whistle_bit, "hitwhistle"},
                                    std::pair{clap_bit, "hitclap"}}) {
        // Bits 10 (2 + 8) add "hitwhistle" and "hitclap".
        if ((bits & bit) != 0) out.push_back({std::nullopt, name, index, volume, addition});
    }
    return out;
}

SliderBodySample slider_body_sample(const HitObjectSamples& record, double start_time,
                                    std::span<const SamplePoint> points) {
    // The slider's body takes the point a hair after its head, as the game does, so that a
    // timing line right on the head already counts.
    auto samples = samples_of_hit(record.hitsound, record.sample, sample_point_at(points, start_time + 6.0));
    // `samples_of_hit` puts a "hitnormal" first in every case, so `front` exists. It is copied
    // because the list is moved out next.
    PlayedSample body = samples.front();
    return {std::move(samples), std::move(body)};
}

} // namespace quillon::hitsound
