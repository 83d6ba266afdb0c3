#include "src/shell/setup.hpp"

#include "src/autostart/autostart.hpp"
#include "src/commands/dispatch.hpp"
#include "src/ctl/playback_restore.hpp"
#include "src/lazer/data_dir.hpp"
#include "src/logging/logger.hpp"
#include "src/settings/settings.hpp"
#include "src/shell/demo.hpp"
#include "src/shell/switches.hpp"
#include "src/shell/window_actions.hpp"
#include "src/stable/manual_dir.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

namespace lumo::shell {

namespace {

// The start-up thread lives with the application; the core's end joins it.
struct StartupThread {
    std::jthread thread;
};

struct KeptTray {
    TrayHandle tray;
};

void startup_thread(const std::shared_ptr<ctl::App>& app, std::chrono::milliseconds delay,
                    const std::optional<std::filesystem::path>& demo, std::stop_token stop) {
    const auto until = std::chrono::steady_clock::now() + delay;
    while (!stop.stop_requested() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (stop.stop_requested()) return;
    auto restored = ctl::restore_playback(*app);
    if (restored && !*restored) {
        auto played = play_demo_without_installation(*app, demo);
        if (!played) restored = std::unexpected(std::move(played.error()));
    }
    if (!restored) std::fprintf(stderr, "恢复壁纸失败: %s\n", restored.error().message().c_str());
}

Result<TrayHandle> make_status_notifier(host::TrayConfig config) {
    auto tray = host::TrayIcon::create(std::move(config));
    if (!tray) return std::unexpected(std::move(tray.error()));
    std::shared_ptr<host::TrayIcon> icon = std::move(*tray);
    const std::weak_ptr<host::TrayIcon> watched = icon;
    return TrayHandle(icon, [watched] {
        const auto alive = watched.lock();
        return alive && alive->registered();
    });
}

} // namespace

std::vector<host::TrayMenuItem> tray_menu() {
    return {{"open", "打开设置"}, {"prev", "上一首"}, {"toggle", "暂停 / 继续"},
            {"next", "下一首"},   {"restart", "重启壁纸"}, {"quit", "退出"}};
}

host::CommandHandler page_command_handler(std::shared_ptr<ctl::App> app, commands::Runtime& runtime) {
    return [app = std::move(app), &runtime](host::Core&, host::Invocation call, host::InvokeReply reply) {
        commands::invoke(app, runtime, call.name, call.args_json, call.window, commands::Reply([reply](bool ok, std::string text) {
                             if (ok) {
                                 reply.resolve(std::move(text));
                             } else {
                                 reply.reject(std::move(text));
                             }
                         }));
    };
}

Result<std::shared_ptr<ctl::App>> setup(host::Core& core, SetupParts parts) {
    // 1–2: the settings, with an unknown render mode made "always".
    std::optional<std::filesystem::path> kept_aside;
    Settings settings = Settings::load(&kept_aside);
    settings.normalise_render_mode();
    // 3: the autostart entry decides, whatever the file says.
    settings.autostart = parts.autostart_enabled ? parts.autostart_enabled() : autostart::is_enabled();
    // 4: saved folders that no longer hold their data are simply not applied.
    if (settings.lazer_dir) (void)lazer::set_manual_dir(std::filesystem::path(*settings.lazer_dir));
    if (settings.stable_dir) (void)stable::set_manual_dir(std::filesystem::path(*settings.stable_dir));
    // 5
    if (settings.log_enabled) logging::set_enabled(true);
    // 6: the shared state, before any handler can run.
    auto app = ctl::App::create(parts.ctl_host, std::move(settings), parts.launch, parts.recorder);
    if (kept_aside) app->state().start_notice = fmt::format(fmt::runtime(settings_kept_aside_text), kept_aside->string());
    core.manage(app);
    if (parts.runtime) core.set_command_handler(page_command_handler(app, *parts.runtime));
    core.set_close_handler([app](host::Core& c, host::CloseRequest& request) { on_close_request(*app, c, request); });
    // 7–8: the tray, kept for the life of the application.
    host::TrayConfig tray{std::string(tray_id), std::string(tray_tooltip), std::move(parts.icon_png), tray_menu(),
                          [app, &core] { show_main_window(core); },
                          [app, &core](const std::string& id) { on_tray_menu_event(*app, core, id); }};
    auto made = parts.make_tray ? parts.make_tray(std::move(tray)) : make_status_notifier(std::move(tray));
    if (!made) return std::unexpected(std::move(made.error()));
    app->state().tray_shown = made->shown;
    core.manage(std::make_shared<KeptTray>(KeptTray{std::move(*made)}));
    // 9
    if (!has_switch(parts.args, hidden_switch)) show_main_window(core);
    // 10
    auto thread = std::make_shared<StartupThread>();
    try {
        auto demo = parts.demo ? parts.demo() : parts.ctl_host ? bundled_demo(parts.ctl_host->resource_dir()) : std::nullopt;
        thread->thread = std::jthread([app, delay = parts.startup_delay, demo = std::move(demo)](std::stop_token stop) {
            startup_thread(app, delay, demo, stop);
        });
    } catch (const std::system_error&) {
        std::fputs("failed to spawn thread\n", stderr);
        std::abort();
    }
    core.manage(std::move(thread));
    return app;
}

} // namespace lumo::shell
