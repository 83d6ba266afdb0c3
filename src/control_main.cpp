// The control process: its window, tray and page. Built as a module of its own that the program
// loads only when it is not the renderer, so that the renderer's start maps none of GTK, WebKit
// and what they pull in.

#include "frontend/embedded_page.hpp"
#include "platform/host/core.hpp"
#include "platform/host/single_instance.hpp"
#include "platform/host/webkit_backend.hpp"
#include "src/commands/runtime.hpp"
#include "src/control_entry.hpp"
#include "src/ctl/renderer_process.hpp"
#include "src/logging/logger.hpp"
#include "src/shell/app_host.hpp"
#include "src/shell/process_end.hpp"
#include "src/shell/setup.hpp"
#include "src/shell/window_actions.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using namespace lumo;
using shell::end_process;

// The page's files unpacked on a thread with an 8 MiB stack, as the context is built; none when
// a blob is damaged.
Result<host::PageAssets> build_context() {
    struct Job {
        Result<host::PageAssets> result = std::unexpected(Error("not built"));
    } job;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 0x800000);
    pthread_t thread;
    const int made = pthread_create(
        &thread, &attr,
        [](void* p) -> void* {
            static_cast<Job*>(p)->result = host::unpack_assets(frontend::embedded_page());
            return nullptr;
        },
        &job);
    pthread_attr_destroy(&attr);
    if (made != 0) {
        std::fputs("unable to create thread with 8MiB stack\n", stderr);
        std::abort();
    }
    pthread_join(thread, nullptr);
    return std::move(job.result);
}

// The renderer is this program with "--wallpaper"; LUMO_RENDERER names another in its place (the
// tests' fake renderer, a renderer built apart while debugging).
std::optional<std::filesystem::path> renderer_program() {
    const char* program = std::getenv("LUMO_RENDERER");
    if (program == nullptr || *program == '\0') return std::nullopt;
    return std::filesystem::path(program);
}

gboolean exit_on_signal(gpointer core) {
    static_cast<host::Core*>(core)->request_exit(0);
    return G_SOURCE_CONTINUE;
}

int run_control_process(const std::vector<std::string>& args) {
    logging::init();

    std::error_code ec;
    const auto cwd = std::filesystem::current_path(ec);
    auto instance = host::SingleInstance::claim(args, cwd);
    if (instance && instance->forwarded()) return 0;

    auto assets = build_context();
    if (!assets) {
        std::fprintf(stderr, "创建应用上下文失败: %s\n", assets.error().message().c_str());
        return 101;
    }
    GError* gtk_error = nullptr;
    if (!gtk_init_with_args(nullptr, nullptr, nullptr, nullptr, nullptr, &gtk_error)) {
        std::fprintf(stderr, "构建应用失败: %s\n", gtk_error ? gtk_error->message : "GTK 无法启动(没有显示?)");
        return 101;
    }
    const auto config = host::lumo_config();
    std::vector<std::uint8_t> icon;
    if (const auto* png = assets->find("/icon.png")) icon.assign(png->bytes.begin(), png->bytes.end());

#ifdef NDEBUG
    constexpr bool developer_extras = false;
#else
    constexpr bool developer_extras = true;
#endif
    host::WebKitBackend backend(std::move(*assets), host::WebKitOptions{host::webview_data_dir(config.identifier),
                                                                        developer_extras});
    host::Core core(config, backend);
    auto ctl_host = std::make_shared<shell::AppHost>(
        core, host::FileDialogs([&backend] { return static_cast<GtkWindow*>(backend.gtk_window(shell::main_label)); }));
    commands::Runtime runtime;

    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) g_unix_signal_add(sig, &exit_on_signal, &core);
    if (instance) {
        instance->serve([&core](host::SecondStart) { shell::show_main_window(core); });
    }

    std::shared_ptr<ctl::App> app;
    auto code = core.run(
        [&](host::Core& c) -> Result<void> {
            shell::SetupParts parts;
            parts.args = args;
            parts.ctl_host = ctl_host;
            parts.runtime = &runtime;
            parts.icon_png = icon;
            parts.launch = ctl::RendererLaunch{renderer_program(), args};
            auto made = shell::setup(c, std::move(parts));
            if (!made) return std::unexpected(std::move(made.error()));
            app = std::move(*made);
            return {};
        },
        [&](host::Core&, const host::RunEvent& event) {
            if (event.kind == host::RunEventKind::Exit && app) ctl::on_exit(*app);
        });
    if (!code) {
        std::fprintf(stderr, "%s\n", code.error().message().c_str());
        end_process(101);
    }
    // Ended here, with the core, the back-end and the commands' pools still alive: the
    // renderer's event reader and the workers may still call into them, and a destroyed mutex
    // under a running thread aborts the exit.
    end_process(*code);
}

} // namespace

extern "C" [[gnu::visibility("default")]] void lumo_control_main(int argc, char** argv) {
    end_process(run_control_process(std::vector<std::string>(argv, argv + argc)));
}
static_assert(std::is_same_v<decltype(&lumo_control_main), lumo::control::Entry>);
