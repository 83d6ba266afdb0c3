#pragma once
// The worker that opens the audio output: finds the configured device (else the default) and
// opens it, up to four times, 200, 400 and 600 ms apart.

#include "platform/audio/output_devices.hpp"
#include "src/wall/audio_pipeline.hpp"

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace lumo::wall {

inline constexpr int audio_open_attempts = 4;

struct AudioOpenSteps {
    std::function<std::optional<audio::OutputDevice>(const std::optional<std::string>&)> find = audio::find_output_device;
    std::function<std::optional<AudioPipeline>(const audio::OutputDevice&)> open = open_output;
    std::function<void(std::chrono::milliseconds)> sleep;  // none: the thread sleeps
    std::function<void()> first_refused;                   // after the first attempt failed
};

// The body of the worker: the pipeline, or none after four failed attempts.
std::optional<AudioPipeline> open_audio(const std::optional<std::string>& device, const AudioOpenSteps& steps = {});

} // namespace lumo::wall
