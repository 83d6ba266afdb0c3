// The renderer's command intake on a real loop: lines per second from a pipe through the reader
// thread, the command queue and the handler (status without a track does nothing), and the
// latency from a status line written to its event line read back.

#include "platform/window/event_loop.hpp"
#include "src/wall/stdin_reader.hpp"
#include "src/wall/wall_app.hpp"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <thread>

namespace {

using namespace lumo;

struct Renderer {
    std::unique_ptr<window::EventLoop<wall::WallUserEvent>> loop = std::move(*window::EventLoop<wall::WallUserEvent>::create());
    int in[2]{};
    int out[2]{};
    std::shared_ptr<wall::EventOut> event_out;
    std::shared_ptr<wall::CommandQueue> queue = std::make_shared<wall::CommandQueue>();
    wall::SteadyClock clock;
    std::optional<wall::WallApp> app;
    std::thread reader;

    explicit Renderer(bool with_track) {
        (void)::pipe2(in, O_CLOEXEC);
        (void)::pipe2(out, O_CLOEXEC);
        event_out = std::make_shared<wall::EventOut>(out[1]);
        app.emplace(wall::WallPlatform{*loop, clock}, wall::WallShared{loop->proxy(), event_out, queue}, std::nullopt,
                    std::nullopt);
        if (with_track) app->model = std::make_shared<quillon::GameModel>();
        reader = std::thread(wall::stdin_reader, in[0], loop->proxy(), queue, event_out);
    }
    void run() {
        (void)loop->run([this](wall::WallLoopEvent e) { app->handle_event(std::move(e)); });
    }
    ~Renderer() {
        ::close(in[1]);
        reader.join();
        ::close(in[0]);
        ::close(out[0]);
        ::close(out[1]);
    }
};

void write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n <= 0) return;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

void BM_IntakeLinesPerSecond(benchmark::State& state) {
    const auto lines = static_cast<std::size_t>(state.range(0));
    std::string burst;
    for (std::size_t i = 0; i < lines; ++i) burst += "{\"cmd\":\"status\"}\n";
    for (auto _ : state) {
        state.PauseTiming();
        Renderer r(false);
        // The loop ends on quit, which follows the last status line.
        std::thread writer([&] {
            write_all(r.in[1], burst);
            write_all(r.in[1], "{\"cmd\":\"quit\"}\n");
        });
        state.ResumeTiming();
        r.run();
        state.PauseTiming();
        writer.join();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_IntakeLinesPerSecond)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StatusLineToEvent(benchmark::State& state) {
    Renderer r(true);
    std::thread driver([&] {
        char buffer[4096];
        for (auto _ : state) {
            write_all(r.in[1], "{\"cmd\":\"status\"}\n");
            // One status line comes back.
            std::size_t got = 0;
            for (;;) {
                const ssize_t n = ::read(r.out[0], buffer + got, sizeof buffer - got);
                if (n <= 0) break;
                got += static_cast<std::size_t>(n);
                if (buffer[got - 1] == '\n') break;
            }
        }
        write_all(r.in[1], "{\"cmd\":\"quit\"}\n");
    });
    r.run();
    driver.join();
}
BENCHMARK(BM_StatusLineToEvent)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
