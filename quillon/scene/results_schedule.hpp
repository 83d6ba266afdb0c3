#pragma once
// When the results panel of a play comes up: half a second after the last object ends, where
// the judged play ends too, with a fade of the gameplay and then of the panel.

#include <cstdint>
#include <optional>

namespace quillon {
struct GameModel;
}

namespace quillon::scene {

struct ResultsSchedule {
    double at = 0.0;  // ms
    std::uint32_t fade_out_frames = 0;
    std::uint32_t fade_in_frames = 0;
};

inline constexpr double results_delay_ms = 500.0;
inline constexpr std::uint32_t results_fade_frames = 30;

// The largest end time of the model's objects + 500 ms, 30 frames each way; nothing for a model
// without objects, or whose end times are not numbers.
std::optional<ResultsSchedule> results_schedule(const GameModel& model);

} // namespace quillon::scene
