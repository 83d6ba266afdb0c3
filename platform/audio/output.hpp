#pragma once
// A device stream that pulls mixed blocks from the mixer on a thread of its own.

#include "platform/audio/mixer.hpp"
#include "platform/sys/error.hpp"

#include <string>

namespace lumo::audio {

class Output {
public:
    virtual ~Output() = default;
    // The back-end's name, as the log shows it.
    virtual std::string name() const = 0;
    // Starts pulling blocks from `mixer`, which outlives the output.
    virtual Result<void> start(Mixer& mixer) = 0;
    // A command waits: an output that sleeps while the mixer is idle resumes pulling. Called on
    // the program's thread; it must not wait for the device.
    virtual void wake() = 0;
};

} // namespace lumo::audio
