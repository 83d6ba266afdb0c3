#pragma once
// An engine on a found output device.

#include "platform/audio/engine.hpp"
#include "platform/audio/output_devices.hpp"

namespace lumo::audio {

// Opens a stream on the device's sink and starts the mixer on it.
Result<std::unique_ptr<Engine>> open_device_engine(const OutputDevice& device);

} // namespace lumo::audio
