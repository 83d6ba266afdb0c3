#pragma once
// A surface is where finished frames are shown: a window, or an off-screen image. It owns the
// device that draws for it.

#include "platform/gpu/device.hpp"

#include <cstdint>
#include <string_view>

namespace lumo::gpu {

// What acquiring the next frame gave.
enum class Acquire {
    Ok,        // the frame is Target::surface() until present
    Outdated,  // the surface must be configured again
    Lost,      // the surface is gone and must be configured again
    Timeout,
    Failed,
};

class Surface {
public:
    virtual ~Surface() = default;

    // Makes the device that draws for this surface (the adapter step); device() is valid after.
    virtual Result<void> request_device() = 0;
    virtual Device& device() = 0;
    // The back end's name (for the start-up line).
    virtual std::string_view backend() const = 0;

    // Sets the size of the frames; vertical sync, at most two frames queued.
    virtual void configure(std::uint32_t width, std::uint32_t height) = 0;
    virtual Acquire acquire() = 0;
    virtual void present() = 0;

    // True when the surface stores its bottom row first (a window's own framebuffer), so that
    // the one copy onto it must flip the image.
    virtual bool bottom_up() const = 0;
};

} // namespace lumo::gpu
