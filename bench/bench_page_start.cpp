// The control window's start, in-process on a private Xvfb: from nothing (the page's blobs still
// packed) to the page's load-finished, for the real page over the application's own start-up, and
// beside it for an empty page in the same window; the goal is at most 1.3 times the empty page.
// Each iteration builds a new back-end and window; the times are manual (wall clock).

#include "frontend/embedded_page.hpp"
#include "platform/host/core.hpp"
#include "platform/host/webkit_backend.hpp"
#include "src/commands/runtime.hpp"
#include "src/ctl/renderer_process.hpp"
#include "src/shell/app_host.hpp"
#include "src/shell/setup.hpp"
#include "tools/testing/app_setup.hpp"
#include "tools/testing/scoped_env.hpp"
#include "tools/testing/xvfb.hpp"

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace {

using namespace lumo;
using Clock = std::chrono::steady_clock;

struct Desktop {
    lumo::testing::Xvfb x{"1280x800x24"};
    lumo::testing::TempDir home;
    std::optional<lumo::testing::ScopedEnv> env[4];
    bool ok = false;

    Desktop() {
        if (!x.ok()) return;
        x.use_in_this_process();
        env[0].emplace("HOME", home.path().string());
        env[1].emplace("XDG_CONFIG_HOME", (home.path() / "config").string());
        env[2].emplace("XDG_DATA_HOME", (home.path() / "data").string());
        env[3].emplace("NO_AT_BRIDGE", "1");
        ok = gtk_init_check(nullptr, nullptr);
    }
};

Desktop& desktop() {
    static Desktop d;
    return d;
}

host::PageAssets empty_page() {
    host::PageAssets page;
    page.files.push_back({"/index.html", "text/html", "<!doctype html><meta charset=utf-8><title>Lumo</title>"});
    page.content_security_policy = "default-src 'none'";
    return page;
}

// Seconds from the start to the first load-finished of window "main"; none when it never came.
std::optional<double> start_once(bool real_page) {
    const auto started = Clock::now();
    std::optional<Clock::time_point> loaded;
    auto assets = real_page ? host::unpack_assets(frontend::embedded_page()) : Result<host::PageAssets>(empty_page());
    if (!assets) return std::nullopt;
    host::WebKitBackend backend(std::move(*assets), host::WebKitOptions{*host::webview_data_dir("com.velthar.lumo"), false});
    host::Core core(host::lumo_config(), backend);
    auto ctl_host = std::make_shared<shell::AppHost>(core, host::FileDialogs());
    commands::Runtime runtime;
    std::shared_ptr<ctl::App> app;
    backend.set_load_finished([&](const host::PageRef&) {
        if (!loaded) loaded = Clock::now();
        core.request_exit(0);
    });
    // A page that never finishes ends the run too.
    const guint limit = g_timeout_add_seconds(60, [](gpointer c) -> gboolean {
        static_cast<host::Core*>(c)->request_exit(1);
        return G_SOURCE_REMOVE;
    }, &core);
    const auto code = core.run([&](host::Core& c) -> Result<void> {
        if (!real_page) {
            c.show_window("main");
            return {};
        }
        auto made = shell::setup(c, lumo::testing::quiet_setup_parts(ctl_host, runtime));
        if (!made) return std::unexpected(std::move(made.error()));
        app = *made;
        return {};
    });
    if (loaded) g_source_remove(limit);
    if (app) ctl::on_exit(*app);
    if (!code || *code != 0 || !loaded) return std::nullopt;
    return std::chrono::duration<double>(*loaded - started).count();
}

double median_of(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

std::vector<double> empty_times;
std::vector<double> page_times;

void run(benchmark::State& state, bool real_page) {
    if (!desktop().ok) {
        state.SkipWithError("Xvfb or GTK did not start");
        return;
    }
    (void)start_once(real_page);  // the first start warms the system's caches
    for (auto _ : state) {
        const auto took = start_once(real_page);
        if (!took) {
            state.SkipWithError("the page did not finish loading");
            return;
        }
        state.SetIterationTime(*took);
        (real_page ? page_times : empty_times).push_back(*took);
    }
}

void BM_StartToLoadFinishedEmptyPage(benchmark::State& state) { run(state, false); }
void BM_StartToLoadFinishedLumoPage(benchmark::State& state) {
    run(state, true);
    if (!empty_times.empty() && !page_times.empty()) {
        const double ratio = median_of(page_times) / median_of(empty_times);
        state.counters["ratio_to_empty"] = ratio;
        std::printf("start -> load-finished: empty page %.1f ms, Lumo page %.1f ms (median), ratio %.2f (goal <= 1.3)\n",
                    median_of(empty_times) * 1e3, median_of(page_times) * 1e3, ratio);
    }
}

} // namespace

BENCHMARK(BM_StartToLoadFinishedEmptyPage)->Iterations(7)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartToLoadFinishedLumoPage)->Iterations(7)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
