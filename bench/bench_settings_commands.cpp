// A settings command from invoke to its reply: `set_hud`, whose body stores the switch, rewrites
// settings.json (in a folder on tmpfs, so the figure is the command's and not the disk's) and
// writes its line to the running fake renderer. Prints the median and the 99th percentile.

#include "src/commands/dispatch.hpp"
#include "src/ctl/app.hpp"
#include "src/ctl/renderer_process.hpp"

#include "bench/controller_bench_support.hpp"

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace {

using namespace lumo;
using Clock = std::chrono::steady_clock;

using bench::QuietHost;

void BM_SetHudThroughInvokeWithTheSave(benchmark::State& state) {
    std::string folder = "/dev/shm/lumo-bench-XXXXXX";
    if (::mkdtemp(folder.data()) == nullptr) {
        state.SkipWithError("no folder on /dev/shm");
        return;
    }
    ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    auto app = ctl::App::create(std::make_shared<QuietHost>(), Settings::defaults(),
                                ctl::RendererLaunch{bench::fake_renderer(), {"lumo"}});
    if (!ctl::send(*app, Command::Status{})) {
        state.SkipWithError("the fake renderer does not start");
        return;
    }
    commands::Runtime runtime;
    std::vector<double> micros;
    bool on = false;
    for (auto _ : state) {
        on = !on;
        bool ok = false;
        std::string text;
        const auto start = Clock::now();
        commands::invoke(app, runtime, "set_hud", on ? R"({"on":true})" : R"({"on":false})", "main",
                         commands::Reply([&](bool good, std::string t) {
                             ok = good;
                             text = std::move(t);
                         }));
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        if (!ok) {
            state.SkipWithError(text.c_str());
            break;
        }
    }
    bench::report(state, std::move(micros), "set_hud through invoke, settings.json saved on tmpfs");
    ctl::on_exit(*app);
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}
BENCHMARK(BM_SetHudThroughInvokeWithTheSave)->Iterations(3000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
