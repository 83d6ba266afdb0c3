#pragma once
// The sounds that last: a slider's slide (and whistle) while its ball is followed, and a
// spinner's spin, whose pitch rises as it fills.

#include "quillon/hitsound/schedule.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace quillon::hitsound {

struct SliderSource {
    std::uint64_t object_index = 0;
};

struct SpinnerSource {
    std::vector<std::pair<double, float>> rotations;  // (time ms, turned degrees), snapshot order
    double spins_required = 0.0;
};

using LoopSource = std::variant<SliderSource, SpinnerSource>;

struct LoopingSound {
    std::vector<std::pair<double, double>> spans;  // ms, in time order
    std::optional<std::string> file_name;
    LoopSource source;
    std::string_view sample_name;  // "sliderslide", "sliderwhistle" or "spinnerspin"
    std::string_view sample_set;
    std::int32_t custom_index = 0;
    std::int32_t volume = 100;
};

struct LoopParams {
    double rate = 1.0;    // playback-rate factor
    double volume = 1.0;  // 0..1
    float x = 256.0f;     // playfield x for the pan
};

// Every loop of the play, stably sorted by the start of its first span. Empty when the record
// count differs from the object count.
std::vector<LoopingSound> build_loops(const GameModel& model, BeatmapSamples samples);

// Rate, gain and pan of one loop's span at map time t. Allocation-free: called on every audio
// tick. The span and object must belong to the loop and the model it was built from.
LoopParams loop_params(const LoopingSound& loop, std::size_t span_index, double t, bool follow_spin,
                       const GameModel& model);

// "sliderslide" from the body sample; "sliderwhistle" too with the whistle bit.
std::vector<PlayedSample> slider_loop_samples(const std::vector<PlayedSample>& samples, const PlayedSample& body,
                                              std::int64_t bits);

// Degrees turned at t, interpolated between the samples and held beyond them; 0 without samples.
double rotation_at(std::span<const std::pair<double, float>> rotations, double t);

} // namespace quillon::hitsound
