// CPU time of an idle renderer (no track, no window) over 10 s: the built lumo started with its
// input open and left alone. The goal is below 0.1 % of one core.

#include "tools/testing/child_process.hpp"

#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

namespace {

// Time on a CPU of the whole process, in seconds, to the nanosecond (clock ticks are too coarse
// for an idle process). The process's CPU clock counts the threads that have ended too: a sum
// over the threads alive at each reading loses an ended helper thread's time and can fall.
double cpu_seconds(pid_t pid) {
    clockid_t clock = 0;
    if (::clock_getcpuclockid(pid, &clock) != 0) return 0.0;
    timespec used{};
    if (::clock_gettime(clock, &used) != 0) return 0.0;
    return static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) / 1e9;
}

void BM_IdleRendererCpu(benchmark::State& state) {
    const auto lumo = std::filesystem::canonical("/proc/self/exe").parent_path() / "lumo";
    for (auto _ : state) {
        lumo::testing::ChildProcess renderer(lumo, {"--wallpaper"}, lumo::testing::environment_with({}));
        if (!renderer.started()) {
            state.SkipWithError("build/bin/lumo did not start");
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));  // past start-up
        const double before = cpu_seconds(renderer.pid());
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(10));
        const double used = cpu_seconds(renderer.pid()) - before;
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(wall);
        state.counters["cpu_percent"] = 100.0 * used / wall;
        state.counters["cpu_ms"] = used * 1000.0;
        renderer.close_stdin();
        renderer.wait_exit();
    }
}
BENCHMARK(BM_IdleRendererCpu)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
