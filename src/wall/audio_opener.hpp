#pragma once
// Opening the audio output: on a worker thread, answered through the loop with AudioOpened.

#include "src/wall/wall_user_event.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace lumo::wall {

class AudioOpener {
public:
    virtual ~AudioOpener() = default;
    // Starts an open of `device` (none: the default output) and returns at once; the worker posts
    // AudioOpened with `seq` through `proxy`.
    virtual void open(std::optional<std::string> device, std::uint64_t seq, WallProxy proxy) = 0;
};

} // namespace lumo::wall
