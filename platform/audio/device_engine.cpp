/*
 * Opens the PulseAudio stream first, so a failure there returns before any engine or mixer is
 * built.
 */
#include "platform/audio/device_engine.hpp"

#include "platform/audio/pulse_output.hpp"

namespace lumo::audio {

Result<std::unique_ptr<Engine>> open_device_engine(const OutputDevice& device) {
    auto output = PulseOutput::open(device.sink);
    if (!output) return std::unexpected(output.error());
    return Engine::start(std::move(*output));
}

} // namespace lumo::audio
