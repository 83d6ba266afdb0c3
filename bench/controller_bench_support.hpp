#pragma once
// What the controller benches share: a host that drops what it is told, the fake renderer built
// beside them, and the median and 99th percentile of a run of timings, as counters and as a
// printed line.

#include "src/commands/arguments.hpp"
#include "src/commands/command_table.hpp"
#include "src/commands/dispatch.hpp"
#include "src/ctl/host.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

// The controller's host for a bench: events go nowhere and there is no resource folder.
class QuietHost : public lumo::ctl::Host {
public:
    void emit(std::string_view, std::string_view) override {}
    std::optional<std::filesystem::path> resource_dir() const override { return std::nullopt; }
};

inline std::filesystem::path fake_renderer() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path() / "lumo-fake-renderer";
}

inline void report(benchmark::State& state, std::vector<double> micros, const char* what) {
    if (micros.empty()) return;
    std::sort(micros.begin(), micros.end());
    const double median = micros[micros.size() / 2];
    const double p99 = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
    state.counters["median_us"] = median;
    state.counters["p99_us"] = p99;
    std::printf("%s: median %.2f us, p99 %.2f us over %zu runs\n", what, median, p99, micros.size());
}

// One invocation, waited for, sync or async; false with the rejection's text.
inline bool call(const std::shared_ptr<lumo::ctl::App>& app, lumo::commands::Runtime& runtime, std::string_view name,
                 std::string_view args, std::string& text) {
    std::mutex mutex;
    std::condition_variable done;
    bool answered = false;
    bool ok = false;
    lumo::commands::invoke(app, runtime, name, args, "main", lumo::commands::Reply([&](bool good, std::string t) {
                               std::lock_guard lock(mutex);
                               ok = good;
                               text = std::move(t);
                               answered = true;
                               done.notify_all();
                           }));
    std::unique_lock lock(mutex);
    done.wait(lock, [&] { return answered; });
    return ok;
}

// Times the reading of one command's arguments from `json`, as the dispatcher reads them.
inline void report_argument_reading(benchmark::State& state, std::string_view command, const std::string& json,
                                    const char* what) {
    const auto* row = lumo::commands::find_command(command);
    if (row == nullptr) {
        state.SkipWithError("no such command");
        return;
    }
    std::vector<double> micros;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto args = lumo::commands::read_arguments(*row, json);
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        if (!args) {
            state.SkipWithError(args.error().message().c_str());
            return;
        }
        benchmark::DoNotOptimize(args);
    }
    report(state, std::move(micros), what);
}

} // namespace bench
