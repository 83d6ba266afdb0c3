// lumo-page-host [--renderer PATH]: the control process (settings, controller, commands) with the
// loopback back-end in place of the desktop window, so that a browser drives the real page
// against it. Prints "LUMO_PAGE_URL <address>" as its first line; needs no display.

#include "frontend/embedded_page.hpp"
#include "platform/host/core.hpp"
#include "platform/host/host_config.hpp"
#include "platform/host/loopback_server.hpp"
#include "platform/host/page_assets.hpp"
#include "src/commands/dispatch.hpp"
#include "src/ctl/app.hpp"
#include "src/ctl/renderer_process.hpp"
#include "src/lazer/data_dir.hpp"
#include "src/shell/setup.hpp"
#include "src/stable/manual_dir.hpp"
#include "tools/page-host/loopback_transport.hpp"
#include "tools/page-host/page_host_bridge.hpp"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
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
    options.on_control = [](std::string_view control, std::string_view body) {
        std::fprintf(stderr, "lumo-page-host: no handler for the test control %.*s %.*s\n",
                     static_cast<int>(control.size()), control.data(), static_cast<int>(body.size()), body.data());
    };
    auto server = lumo::host::LoopbackServer::start(std::move(options));
    if (!server) {
        std::fprintf(stderr, "构建应用失败: %s\n", server.error().message().c_str());
        return 101;
    }

    lumo::host::Core core(lumo::host::lumo_config(), **server);
    lumo::Settings settings = lumo::Settings::load();
    if (settings.lazer_dir) (void)lumo::lazer::set_manual_dir(fs::path(*settings.lazer_dir));
    if (settings.stable_dir) (void)lumo::stable::set_manual_dir(fs::path(*settings.stable_dir));
    auto bridge = std::make_shared<lumo::page_host::PageHostBridge>(core, (*server)->dialogs());
    auto app = lumo::ctl::App::create(bridge, std::move(settings), lumo::ctl::RendererLaunch{renderer, {"lumo"}});
    int code = 0;
    {
        lumo::commands::Runtime runtime;
        core.set_command_handler(lumo::shell::page_command_handler(app, runtime));
        std::jthread signals([&core, stop_signals] {
            int got = 0;
            sigwait(&stop_signals, &got);
            core.request_exit(0);
        });
        std::printf("LUMO_PAGE_URL %s\n", (*server)->page_url().c_str());
        std::fflush(stdout);
        auto ran = core.run(nullptr);
        code = ran ? *ran : 101;
        if (!ran) std::fprintf(stderr, "构建应用失败: %s\n", ran.error().message().c_str());
        lumo::ctl::on_exit(*app);
        // The signal thread may still wait: wake it so that it can be joined.
        pthread_kill(signals.native_handle(), SIGTERM);
    }
    std::fflush(nullptr);
    ::_exit(code);
}
