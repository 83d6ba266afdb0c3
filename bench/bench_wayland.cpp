// The renderer on Wayland, on a private headless Sway (320 × 240) run as the unprivileged user:
// the CPU of a renderer in fs_sleep under a fullscreen window over 20 s (goal below 0.1 % of one
// core, as on X11), and the CPU of Renatus playing at a 60 fps cap for 10 s on Sway beside the
// same play on a private Xvfb (320 × 240) with openbox in the same run (goal: Wayland no more).

#include "src/protocol/event.hpp"
#include "tools/testing/child_process.hpp"
#include "tools/testing/fixtures.hpp"
#include "tools/testing/lumo_process.hpp"
#include "tools/testing/openbox.hpp"
#include "tools/testing/scoped_env.hpp"
#include "tools/testing/sway.hpp"
#include "tools/testing/xvfb.hpp"

#include <benchmark/benchmark.h>
// Xlib names a type Status by a macro; the event of that name is ours below.
#undef Status

#include <fstream>
#include <thread>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Time on a CPU of all of a process's threads, in seconds (the scheduler's own count).
double cpu_seconds(pid_t pid) {
    double total = 0;
    std::error_code ec;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::ifstream stat(task.path() / "schedstat");
        double ns = 0;
        stat >> ns;
        total += ns / 1e9;
    }
    return total;
}

fs::path renatus() {
    return lumo::testing::fixture("ppy-osu/osu.Game.Tests/Resources/Archives/241526 Soleily - Renatus_virtual.osz");
}

std::string load_line() {
    return R"({"cmd":"load","path":")" + renatus().string() + R"(","diff":"insane","speed":1,"start":20000})";
}

// Reads events until one of the kind; false at the time-out.
template <class Kind>
bool read_until(lumo::testing::LumoRenderer& r, std::chrono::milliseconds timeout) {
    return r.read_until<Kind>(timeout).has_value();
}

struct Measured {
    double cpu_percent = 0;
    std::uint32_t fps = 0;
};

// The CPU share of the renderer over `span`, and the last frame rate it reported.
Measured measure(lumo::testing::LumoRenderer& r, std::chrono::seconds span) {
    const double before = cpu_seconds(r.pid());
    const auto start = std::chrono::steady_clock::now();
    std::uint32_t fps = 0;
    while (std::chrono::steady_clock::now() - start < span) {
        if (auto s = r.read_until<lumo::Event::Status>(2s)) fps = s->fps;
    }
    const double used = cpu_seconds(r.pid()) - before;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return Measured{100.0 * used / wall, fps};
}

void BM_WaylandFsSleepCoveredCpu(benchmark::State& state) {
    lumo::testing::Sway sway("320x240");
    if (!sway.ok() || !fs::exists(renatus())) {
        state.SkipWithError("Sway or the fixture is missing");
        return;
    }
    lumo::testing::LumoRenderer r(sway.as_user(), {}, sway.client_environment({{"PULSE_SERVER", "unix:/nonexistent/pulse"}}));
    r.write_line(R"({"cmd":"set_render_mode","mode":"fs_sleep"})");
    r.write_line(load_line());
    if (!read_until<lumo::Event::Loaded>(r, 60s)) {
        state.SkipWithError("the renderer did not load Renatus");
        return;
    }
    const auto command = sway.as_user(lumo::testing::built_program("lumo-wayland-test-window"));
    lumo::testing::ChildProcess window(command.first, command.second, sway.client_environment());
    window.read_line(10s);  // "pointer"
    window.read_line(10s);  // "shown"
    sway.swaymsg({"[app_id=lumo-wayland-test-window]", "fullscreen", "enable"});
    if (!r.wait_for_stderr("[render] 暂停(音乐 + 音效继续)", 10s)) {
        state.SkipWithError("the fullscreen window did not stop the drawing");
        return;
    }
    std::this_thread::sleep_for(1s);  // past the drop's freeing
    for (auto _ : state) {
        const double before = cpu_seconds(r.pid());
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(20s);
        const double used = cpu_seconds(r.pid()) - before;
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(wall);
        state.counters["cpu_percent"] = 100.0 * used / wall;
        state.counters["cpu_ms"] = used * 1000.0;
    }
}
BENCHMARK(BM_WaylandFsSleepCoveredCpu)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_PlayAt60FpsWaylandBesideX11(benchmark::State& state) {
    if (!fs::exists(renatus())) {
        state.SkipWithError("the fixture is missing");
        return;
    }
    for (auto _ : state) {
        Measured wayland;
        {
            lumo::testing::Sway sway("320x240");
            if (!sway.ok()) {
                state.SkipWithError("Sway did not start");
                return;
            }
            lumo::testing::LumoRenderer r(sway.as_user(), {},
                                          sway.client_environment({{"PULSE_SERVER", "unix:/nonexistent/pulse"}}));
            r.write_line(R"({"cmd":"set_fps","fps":60})");
            r.write_line(load_line());
            if (!read_until<lumo::Event::Loaded>(r, 60s)) {
                state.SkipWithError("the renderer did not load Renatus on Sway");
                return;
            }
            std::this_thread::sleep_for(2s);
            wayland = measure(r, 10s);
        }
        Measured x11;
        {
            lumo::testing::Xvfb x("320x240x24");
            lumo::testing::Openbox openbox(x.display());
            if (!x.ok() || !openbox.ok()) {
                state.SkipWithError("Xvfb or openbox did not start");
                return;
            }
            lumo::testing::TempDir temp;
            lumo::testing::LumoRenderer r({}, lumo::testing::environment_with({{"DISPLAY", x.display()},
                                                                                {"WAYLAND_DISPLAY", std::nullopt},
                                                                                {"TMPDIR", temp.path().string()},
                                                                                {"PULSE_SERVER", "unix:/nonexistent/pulse"}}));
            r.write_line(R"({"cmd":"set_fps","fps":60})");
            r.write_line(load_line());
            if (!read_until<lumo::Event::Loaded>(r, 60s)) {
                state.SkipWithError("the renderer did not load Renatus on X11");
                return;
            }
            std::this_thread::sleep_for(2s);
            x11 = measure(r, 10s);
        }
        state.SetIterationTime(20);
        state.counters["wayland_cpu_percent"] = wayland.cpu_percent;
        state.counters["wayland_fps"] = wayland.fps;
        state.counters["x11_cpu_percent"] = x11.cpu_percent;
        state.counters["x11_fps"] = x11.fps;
    }
}
BENCHMARK(BM_PlayAt60FpsWaylandBesideX11)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
