#pragma once
// Which samples one hit plays: the object's hitsound bits and hit-sample field combined with
// the sample point in force.

#include "tarnwick/samples.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillon::hitsound {

using tarnwick::HitObjectSamples;
using tarnwick::HitSample;
using tarnwick::SamplePoint;
using tarnwick::SampleSet;

inline constexpr std::int64_t whistle_bit = 2;
inline constexpr std::int64_t finish_bit = 4;
inline constexpr std::int64_t clap_bit = 8;

struct PlayedSample {
    std::optional<std::string> file_name;
    std::string_view sample_name;  // static text
    std::int32_t custom_index = 0;
    std::int32_t volume = 100;
    SampleSet bank = SampleSet::Normal;

    friend bool operator==(const PlayedSample&, const PlayedSample&) = default;
};

// "normal", "soft" or "drum".
std::string_view set_name(SampleSet set);

// The last point at or before t (bisection), the first point before them all, or the default
// point (index 0, volume 100, normal) without points.
SamplePoint sample_point_at(std::span<const SamplePoint> points, double t);

// "hitnormal" first, then "hitfinish", "hitwhistle", "hitclap" for their bits.
std::vector<PlayedSample> samples_of_hit(std::int64_t bits, const HitSample& sample, const SamplePoint& point);

struct SliderBodySample {
    std::vector<PlayedSample> samples;  // of the slider's own hit
    PlayedSample body;                  // their "hitnormal"
};

// The slider's own hit with the point in force 6 ms after its start.
SliderBodySample slider_body_sample(const HitObjectSamples& record, double start_time,
                                    std::span<const SamplePoint> points);

} // namespace quillon::hitsound
