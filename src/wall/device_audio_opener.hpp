#pragma once
// Opens the audio output on a worker thread of its own per build and answers the loop with
// AudioOpened.

#include "src/wall/audio_opener.hpp"

namespace lumo::wall {

class DeviceAudioOpener final : public AudioOpener {
public:
    void open(std::optional<std::string> device, std::uint64_t seq, WallProxy proxy) override;
};

} // namespace lumo::wall
