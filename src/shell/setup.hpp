#pragma once
// The control process's start-up once the host's loop is ready: settings, the shared state, the
// tray with its six choices, the window unless `--hidden`, and the start-up thread that restores
// the saved playback.

#include "platform/host/core.hpp"
#include "platform/host/tray_icon.hpp"
#include "src/commands/runtime.hpp"
#include "src/ctl/app.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumo::shell {

inline constexpr std::string_view tray_id = "lumo";
inline constexpr std::string_view tray_tooltip = "Lumo — osu! storyboard 动态壁纸";
// What the page says once when settings.json could not be read at start.
inline constexpr std::string_view settings_kept_aside_text = "设置文件无法读取，已改用默认设置；原文件已另存为 {}";

// The tray menu, in its order.
std::vector<host::TrayMenuItem> tray_menu();

// What the tray icon is kept as for the life of the application, and whether a tray host shows
// it now (a desktop without one leaves nothing to bring a hidden window back). No presence: a
// tray is assumed.
struct TrayHandle {
    TrayHandle() = default;
    TrayHandle(std::shared_ptr<void> held, std::function<bool()> shown = {}) : keep(std::move(held)), shown(std::move(shown)) {}
    std::shared_ptr<void> keep;
    std::function<bool()> shown;
};
using MakeTray = std::function<Result<TrayHandle>(host::TrayConfig)>;

struct SetupParts {
    std::vector<std::string> args;
    std::shared_ptr<ctl::Host> ctl_host;
    commands::Runtime* runtime = nullptr;
    std::vector<std::uint8_t> icon_png;
    ctl::RendererLaunch launch;
    // Tests: the renderer's lines go here instead of to a renderer.
    ctl::CommandRecorder recorder;
    // None: the StatusNotifierItem of ours.
    MakeTray make_tray;
    // None: whether the session starts us (`autostart::is_enabled`).
    std::function<bool()> autostart_enabled;
    std::chrono::milliseconds startup_delay{300};
    // None: the demo bundled in the resource folder.
    std::function<std::optional<std::filesystem::path>()> demo;
};

// The host's command handler for the page: each invocation goes to `commands::invoke`, its answer
// back as the host's reply. `runtime` must outlive the core's handling.
host::CommandHandler page_command_handler(std::shared_ptr<ctl::App> app, commands::Runtime& runtime);

// Runs the start-up steps in order and registers the application (`ctl::App`) with the core,
// with the page's command handler and the close handler. A tray that cannot be built fails it.
Result<std::shared_ptr<ctl::App>> setup(host::Core& core, SetupParts parts);

} // namespace lumo::shell
