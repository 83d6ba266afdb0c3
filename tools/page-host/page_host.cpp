// lumo-page-host [--renderer PATH]: the control process (the same start-up, commands and
// controller as `lumo`) with the loopback back-end in place of the desktop window, so that a
// browser drives the real page against it. The tray is reached through the test controls `tray`
// and `tray-click`, dialogs answer from the test's script, and `hold` / `release` keep a
// command's replies back until the test lets them go. Prints "LUMO_PAGE_URL <address>" as its
// first line; needs no display.

#include "frontend/embedded_page.hpp"
#include "platform/host/core.hpp"
#include "platform/host/host_config.hpp"
#include "platform/host/loopback_server.hpp"
#include "platform/host/page_assets.hpp"
#include "src/commands/runtime.hpp"
#include "src/ctl/app.hpp"
#include "src/ctl/renderer_process.hpp"
#include "src/logging/logger.hpp"
#include "src/shell/app_host.hpp"
#include "src/shell/setup.hpp"
#include "tools/page-host/loopback_transport.hpp"
#include "tools/testing/held_replies.hpp"

#include <nlohmann/json.hpp>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

std::optional<fs::path> fake_renderer_beside_us() {
    std::error_code ec;
    const auto self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return std::nullopt;
    return self.parent_path() / "lumo-fake-renderer";
}

const char* kind_text(lumo::host::DialogKind kind) {
    switch (kind) {
    case lumo::host::DialogKind::save: return "save";
    case lumo::host::DialogKind::folder: return "folder";
    case lumo::host::DialogKind::open: return "open";
    }
    return "open";
}

std::optional<std::string> text_field(std::string_view body_json, const char* key) {
    const auto body = nlohmann::json::parse(body_json, nullptr, false);
    const auto field = body.is_object() ? body.find(key) : body.end();
    if (field == body.end() || !field->is_string()) return std::nullopt;
    return field->get<std::string>();
}

// The application's test controls. `tray` and `tray-click` reach the tray the start-up builds
// (what the desktop's icon would call on a menu choice or a left click); `tray-host` true or
// false says whether a tray host shows it. `hold` {cmd} keeps
// every reply of a command back (a GET lists the held commands with how many replies each
// keeps) and `release` {cmd} gives them, answering {"released": n}.
struct Controls {
    std::optional<lumo::host::TrayConfig> tray;
    // Whether a tray host shows the icon: a test turns it off as a desktop without one.
    std::atomic<bool> tray_shown{true};
    lumo::testing::HeldReplies held;

    std::string control(std::string_view name, std::string_view body_json) {
        if (name == "tray-host") {
            tray_shown = body_json == "true";
            return "";
        }
        if (name == "hold" && body_json == "null") return nlohmann::json(held.kept()).dump();
        if (name == "hold" || name == "release") {
            const auto command = text_field(body_json, "cmd");
            if (!command) {
                std::fprintf(stderr, "lumo-page-host: the test control %s needs {\"cmd\": text}\n", std::string(name).c_str());
                return "";
            }
            if (name == "release") return nlohmann::json{{"released", held.release(*command)}}.dump();
            held.hold(*command);
            return "";
        }
        if (!tray) return "";
        if (name == "tray-click") {
            if (tray->on_activate) tray->on_activate();
            return "";
        }
        if (name != "tray") return "";
        const auto id = text_field(body_json, "id");
        if (!id) {
            std::fprintf(stderr, "lumo-page-host: the test control tray needs {\"id\": text}\n");
            return "";
        }
        if (tray->on_menu) tray->on_menu(*id);
        return "";
    }
};

} // namespace

int main(int argc, char** argv) {
    // SIGINT, SIGTERM and SIGHUP end the run like a quit: the renderer is told and waited for.
    // Blocked before any thread starts, so that only the waiting thread takes them.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    sigaddset(&stop_signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    // As in the program: without the logger, "日志记录" would open a file that nothing writes to.
    lumo::logging::init();

    std::optional<fs::path> renderer;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--renderer" && i + 1 < argc) {
            renderer = argv[++i];
            continue;
        }
        std::fprintf(stderr, "usage: lumo-page-host [--renderer PATH]\n");
        return 2;
    }
    if (!renderer) renderer = fake_renderer_beside_us();

    auto assets = lumo::host::unpack_assets(lumo::frontend::embedded_page());
    if (!assets) {
        std::fprintf(stderr, "构建应用失败: %s\n", assets.error().message().c_str());
        return 101;
    }
    auto page = std::make_shared<lumo::host::PageAssets>(std::move(*assets));
    lumo::host::LoopbackServer::Options options;
    options.csp = page->content_security_policy;
    options.assets = [page](std::string_view path) -> std::optional<lumo::host::LoopbackAsset> {
        const auto* asset = page->find("/" + std::string(path));
        if (!asset) return std::nullopt;
        if (path != "main.js") return lumo::host::LoopbackAsset{asset->media_type, asset->bytes};
        return lumo::host::LoopbackAsset{asset->media_type,
                                         std::string(lumo::page_host::loopback_transport_js) + "\n" + asset->bytes};
    };
    auto controls = std::make_shared<Controls>();
    options.on_control = [controls](std::string_view control, std::string_view body) {
        return controls->control(control, body);
    };
    auto server = lumo::host::LoopbackServer::start(std::move(options));
    if (!server) {
        std::fprintf(stderr, "构建应用失败: %s\n", server.error().message().c_str());
        return 101;
    }

    lumo::host::Core core(lumo::host::lumo_config(), **server);
    auto& scripted = (*server)->dialogs();
    auto ctl_host = std::make_shared<lumo::shell::AppHost>(core, [&scripted](const lumo::host::DialogRequest& r) {
        return lumo::host::DialogAnswer(scripted.ask(lumo::host::DialogAsk{kind_text(r.kind), r.title, r.filters,
                                                                            r.proposed_name}));
    });
    int code = 0;
    {
        lumo::commands::Runtime runtime;
        std::jthread signals([&core, stop_signals] {
            int got = 0;
            sigwait(&stop_signals, &got);
            core.request_exit(0);
        });
        std::printf("LUMO_PAGE_URL %s\n", (*server)->page_url().c_str());
        std::fflush(stdout);
        std::shared_ptr<lumo::ctl::App> app;
        auto ran = core.run(
            [&](lumo::host::Core& c) -> lumo::Result<void> {
                lumo::shell::SetupParts parts;
                parts.args = {"lumo"};
                parts.ctl_host = ctl_host;
                parts.runtime = &runtime;
                if (const auto* png = page->find("/icon.png")) parts.icon_png.assign(png->bytes.begin(), png->bytes.end());
                parts.launch = lumo::ctl::RendererLaunch{renderer, {"lumo"}};
                parts.make_tray = [controls](lumo::host::TrayConfig config) -> lumo::Result<lumo::shell::TrayHandle> {
                    controls->tray = std::move(config);
                    return lumo::shell::TrayHandle(controls, [controls] { return controls->tray_shown.load(); });
                };
                // The tests choose the installations; a bundled demo would start the renderer
                // on every page that has none.
                parts.demo = [] { return std::optional<fs::path>(); };
                auto made = lumo::shell::setup(c, std::move(parts));
                if (!made) return std::unexpected(std::move(made.error()));
                app = std::move(*made);
                c.set_command_handler(controls->held.wrap(lumo::shell::page_command_handler(app, runtime)));
                return {};
            },
            [&](lumo::host::Core&, const lumo::host::RunEvent& event) {
                if (event.kind == lumo::host::RunEventKind::Exit && app) lumo::ctl::on_exit(*app);
            });
        code = ran ? *ran : 101;
        if (!ran) std::fprintf(stderr, "构建应用失败: %s\n", ran.error().message().c_str());
        // The signal thread may still wait: wake it so that it can be joined.
        pthread_kill(signals.native_handle(), SIGTERM);
    }
    std::fflush(nullptr);
    ::_exit(code);
}
