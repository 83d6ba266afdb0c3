#pragma once
// The refresh rate of the display a window is shown on, as XRandR reports it (X11) or the
// output's current mode (Wayland).

#include "platform/gpu/native_window.hpp"

#include <cstdint>
#include <optional>

namespace lumo::window {

// The current mode of the CRTC under the window's centre (else the first CRTC it overlaps):
// dot clock / (htotal × vtotal), rounded. None when the server, the CRTC or its mode cannot be
// read; 0 for a mode without timings (Xvfb's).
std::optional<std::uint32_t> refresh_rate_hz(const gpu::NativeWindow& window);

} // namespace lumo::window
