#pragma once
// What a batch of device events means for the audio output.

#include "platform/audio/device_watcher.hpp"

#include <optional>
#include <string>
#include <vector>

namespace lumo::wall {

// True when the batch calls for one rebuild of the output (it logs why): while following the
// default, a change of default; with a configured device, that device coming or going; while
// silent and not already opening, any event at all.
bool device_batch_rebuilds(const std::vector<audio::DeviceEvent>& batch, const std::optional<std::string>& audio_device,
                           bool has_pipeline, bool audio_opening);

} // namespace lumo::wall
