// The page's commands through the dispatcher: `get_status` from invoke to its reply, `pause` from
// invoke to its reply (a sync body has written its line to the running fake renderer by then),
// and reading the arguments of `queue_set_mods` with 10,000 qids. Prints the median and the
// 99th percentile of the single calls.

#include "src/commands/arguments.hpp"
#include "src/commands/dispatch.hpp"
#include "src/ctl/app.hpp"
#include "src/ctl/renderer_process.hpp"

#include "bench/controller_bench_support.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

using namespace lumo;
using Clock = std::chrono::steady_clock;

using bench::QuietHost;

using bench::fake_renderer;
using bench::report;

// Times one sync command per iteration; false when it did not resolve.
void time_sync_command(benchmark::State& state, const std::shared_ptr<ctl::App>& app, const char* name, const char* what) {
    commands::Runtime runtime;
    std::vector<double> micros;
    for (auto _ : state) {
        bool ok = false;
        std::string text;
        const auto start = Clock::now();
        commands::invoke(app, runtime, name, "{}", "main", commands::Reply([&](bool good, std::string t) {
                             ok = good;
                             text = std::move(t);
                         }));
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        if (!ok) {
            state.SkipWithError(text.c_str());
            return;
        }
        benchmark::DoNotOptimize(text);
    }
    report(state, std::move(micros), what);
}

void BM_GetStatusThroughInvoke(benchmark::State& state) {
    auto app = ctl::App::create(std::make_shared<QuietHost>(), Settings::defaults(), ctl::RendererLaunch{fake_renderer(), {"lumo"}});
    {
        // A kept status event, as while a track plays.
        std::lock_guard lock(app->state().last_event_lock);
        app->state().last_event = Event::Status{12345.5f, 180000.0f, true, 1.0f, 1.0f, false, 60};
    }
    time_sync_command(state, app, "get_status", "get_status through invoke");
}
BENCHMARK(BM_GetStatusThroughInvoke)->Iterations(20000)->Unit(benchmark::kMicrosecond);

void BM_PauseThroughInvokeToTheFake(benchmark::State& state) {
    auto app = ctl::App::create(std::make_shared<QuietHost>(), Settings::defaults(), ctl::RendererLaunch{fake_renderer(), {"lumo"}});
    if (!ctl::send(*app, Command::Status{})) {
        state.SkipWithError("the fake renderer does not start");
        return;
    }
    time_sync_command(state, app, "pause", "pause through invoke to the fake");
    ctl::on_exit(*app);
}
BENCHMARK(BM_PauseThroughInvokeToTheFake)->Iterations(2000)->Unit(benchmark::kMicrosecond);

void BM_ReadTenThousandQids(benchmark::State& state) {
    std::string json = "{\"mods\":72,\"qids\":[";
    for (int i = 0; i < 10000; ++i) json += (i ? "," : "") + std::to_string(1000000 + i * 7);
    json += "]}";
    bench::report_argument_reading(state, "queue_set_mods", json, "queue_set_mods with 10,000 qids read");
}
BENCHMARK(BM_ReadTenThousandQids)->Iterations(300)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
