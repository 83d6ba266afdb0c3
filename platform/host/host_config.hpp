#pragma once
// The application's configuration as the host is built from it: names, version and the one
// window the application starts with.

#include "platform/host/window_spec.hpp"

#include <string>

namespace lumo::host {

struct HostConfig {
    std::string product_name;
    std::string version;
    // Names the per-user folders (`$XDG_CONFIG_HOME/<identifier>`, the web view's data).
    std::string identifier;
    WindowSpec main_window;
};

// Lumo's own: version 1.3.6, window "main" showing index.html at 1180 × 760 (at least
// 960 × 600), centred, resizable, created hidden.
HostConfig lumo_config();

} // namespace lumo::host
