// The controller against the fake renderer as a real child: the round trip of a `pause` until
// its `status` has come back through the event pump to the host, and a renderer's start until
// its `ready` reaches the host. Prints the median and the 99th percentile.

#include "src/ctl/app.hpp"
#include "src/ctl/renderer_process.hpp"

#include "bench/controller_bench_support.hpp"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <thread>

namespace {

using namespace lumo;
using Clock = std::chrono::steady_clock;

// Counts the events of one kind that reach the host and wakes whoever waits for the next.
class CountingHost : public ctl::Host {
public:
    explicit CountingHost(std::string prefix) : prefix_(std::move(prefix)) {}
    void emit(std::string_view, std::string_view payload) override {
        if (!payload.starts_with(prefix_)) return;
        std::lock_guard lock(mutex_);
        ++count_;
        changed_.notify_all();
    }
    std::optional<std::filesystem::path> resource_dir() const override { return std::nullopt; }
    std::size_t count() {
        std::lock_guard lock(mutex_);
        return count_;
    }
    bool wait_past(std::size_t seen) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return count_ > seen; });
    }

private:
    std::string prefix_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t count_ = 0;
};

using bench::fake_renderer;
using bench::report;

void BM_PauseToStatusAtTheHost(benchmark::State& state) {
    auto host = std::make_shared<CountingHost>(R"({"event":"status")");
    auto app = ctl::App::create(host, Settings::defaults(), ctl::RendererLaunch{fake_renderer(), {"lumo"}});
    if (!ctl::send(*app, Command::Status{})) {
        state.SkipWithError("the fake renderer does not start");
        return;
    }
    std::vector<double> micros;
    for (auto _ : state) {
        const std::size_t seen = host->count();
        const auto start = Clock::now();
        if (!ctl::send(*app, Command::Pause{}) || !host->wait_past(seen)) {
            state.SkipWithError("no status came back");
            break;
        }
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    ctl::on_exit(*app);
    report(state, std::move(micros), "pause to status at the host");
}
BENCHMARK(BM_PauseToStatusAtTheHost)->Iterations(2000)->Unit(benchmark::kMicrosecond);

void BM_StartToReadyAtTheHost(benchmark::State& state) {
    std::vector<double> micros;
    for (auto _ : state) {
        auto host = std::make_shared<CountingHost>(R"({"event":"ready")");
        auto app = ctl::App::create(host, Settings::defaults(), ctl::RendererLaunch{fake_renderer(), {"lumo"}});
        const auto start = Clock::now();
        if (!ctl::ensure_running(*app) || !host->wait_past(0)) {
            state.SkipWithError("no ready came");
            break;
        }
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        ctl::on_exit(*app);
    }
    report(state, std::move(micros), "start to ready at the host");
}
BENCHMARK(BM_StartToReadyAtTheHost)->Iterations(50)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
