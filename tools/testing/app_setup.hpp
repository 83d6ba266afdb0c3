#pragma once
// The application's own start-up as the page tests and benches run it: the real controller,
// commands and library loaders behind the page, with no tray item, no autostart entry read, no
// demo set and the renderer's lines dropped.

#include "src/commands/runtime.hpp"
#include "src/shell/app_host.hpp"
#include "src/shell/setup.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

namespace lumo::testing {

inline shell::SetupParts quiet_setup_parts(std::shared_ptr<shell::AppHost> ctl_host, commands::Runtime& runtime) {
    shell::SetupParts parts;
    parts.args = {"lumo"};
    parts.ctl_host = std::move(ctl_host);
    parts.runtime = &runtime;
    parts.recorder = [](std::string_view) {};
    parts.make_tray = [](host::TrayConfig) -> Result<shell::TrayHandle> { return shell::TrayHandle(); };
    parts.autostart_enabled = [] { return false; };
    parts.demo = [] { return std::optional<std::filesystem::path>(); };
    return parts;
}

} // namespace lumo::testing
