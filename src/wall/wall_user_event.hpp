#pragma once
// The loop's user event: how the reader thread and the workers reach the renderer's state.

#include "platform/audio/device_watcher.hpp"
#include "platform/window/user_queue.hpp"
#include "platform/window/window.hpp"
#include "src/protocol/command.hpp"
#include "src/wall/audio_pipeline.hpp"

#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

namespace lumo::wall {

// The reader has put commands into the command queue.
struct CommandsPending {};

struct AudioOpened {
    std::unique_ptr<AudioPipeline> pipeline;  // none when no output could be opened
    std::uint64_t seq = 0;                    // the audio_seq of the request
};

// The first attempt of the open with `seq` failed; the others follow, and AudioOpened ends them.
struct AudioOpenRefused {
    std::uint64_t seq = 0;
};

struct DeviceChange {
    std::vector<audio::DeviceEvent> notifications;  // in arrival order
};

// An internal Command is handled at once, not through the queue.
using WallUserEvent = std::variant<Command, CommandsPending, AudioOpened, AudioOpenRefused, DeviceChange>;

using WallProxy = window::LoopProxy<WallUserEvent>;
using WallLoopEvent = window::LoopEvent<WallUserEvent>;

} // namespace lumo::wall
