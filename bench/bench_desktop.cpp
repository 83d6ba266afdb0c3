// The renderer on a covered desktop, on a private Xvfb (1280 × 480, two RandR monitors) with
// openbox and 20 idle windows of another client: one whole reading of the desktop; the CPU of a
// renderer in fs_sleep under a full-screen window over 30 s (goal below 0.1 % of one core); the
// time from a cover to "[render] 暂停(音乐 + 音效继续)" (goal: median of 5 at most 2 s) and back
// to `ready` once it goes.

#include "platform/desktop/x_desktop.hpp"
#include "src/protocol/event.hpp"
#include "tools/testing/child_process.hpp"
#include "tools/testing/fixtures.hpp"
#include "tools/testing/openbox.hpp"
#include "tools/testing/scoped_env.hpp"
#include "tools/testing/x_desktop_client.hpp"
#include "tools/testing/xvfb.hpp"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <optional>

namespace {

using namespace std::chrono_literals;
using lumo::testing::TestMonitor;
using lumo::testing::XDesktopClient;
namespace fs = std::filesystem;

// Time on a CPU of all of a process's threads, in seconds (the scheduler's own count).
double cpu_seconds(pid_t pid) {
    // The first field of a thread's schedstat is its time on a CPU in nanoseconds. A thread that
    // ends between the listing and the reading leaves ns at 0 and adds nothing, and a process that
    // is gone gives a total of 0.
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

// Counts matches that do not overlap, as the search goes on behind each one. The part must not be
// empty, or the position would never move on.
std::size_t count_of(const std::string& text, std::string_view part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

// Xvfb, its two monitors, openbox and 20 small windows on the first monitor, none covering.
struct Desk {
    // The client connects to the display that x has started, which works because x is declared,
    // and so constructed, before it. Any failure returns early and leaves ready false.
    Desk() : client(x.display()) {
        if (!x.ok() || !client.ok()) return;
        // The monitors are set before openbox starts, so the window manager finds both of them
        // from the beginning.
        client.set_monitors({TestMonitor{"A", 0, 0, 640, 480}, TestMonitor{"B", 640, 0, 640, 480}});
        openbox.emplace(x.display());
        if (!openbox->ok()) return;
        // Two rows of ten: i = 19 lands at x = 190, y = 110 and ends at 310 × 190, well inside
        // monitor A. Monitor B, where the renderer draws, stays free.
        for (int i = 0; i < 20; ++i) client.show({.x = 10 + 20 * (i % 10), .y = 10 + 100 * (i / 10), .width = 120, .height = 80});
        ready = true;
    }
    // Must stay the first member: it is constructed before the client and openbox and destroyed
    // after them, so the X server outlives both.
    lumo::testing::Xvfb x{"1280x480x24"};
    XDesktopClient client;
    std::optional<lumo::testing::Openbox> openbox;
    bool ready = false;
};

// The built renderer playing Renatus in fs_sleep on the second monitor.
struct Renderer {
    // The renderer is expected beside this benchmark's own program. It gets the private display
    // and a temporary folder of its own, and a sound server address that leads nowhere keeps it
    // off the user's PulseAudio.
    explicit Renderer(const Desk& desk)
        : process(fs::canonical("/proc/self/exe").parent_path() / "lumo", {"--wallpaper"},
                  lumo::testing::environment_with({{"DISPLAY", desk.x.display()},
                                                   {"TMPDIR", temp.path().string()},
                                                   {"PULSE_SERVER", "unix:/nonexistent/pulse"}})) {}

    // The track drawing on the second monitor; false when it never did.
    bool start() {
        const auto renatus =
            lumo::testing::fixture("ppy-osu/osu.Game.Tests/Resources/Archives/241526 Soleily - Renatus_virtual.osz");
        if (!process.started() || !fs::exists(renatus)) return false;
        process.write_line(R"({"cmd":"set_render_mode","mode":"fs_sleep"})");
        // The monitor rectangle is that of B in Desk and has to change together with it.
        process.write_line(R"({"cmd":"load","path":")" + renatus.string() +
                           R"(","diff":"insane","speed":1,"start":20000,"monitor":[640,0,640,480]})");
        return next_ready(60s);
    }

    // Reads events up to the next `ready`.
    bool next_ready(std::chrono::milliseconds timeout) {
        // One deadline covers all the lines read, so a steady stream of other events cannot
        // stretch the wait. Events other than `ready` are consumed and lost to later readers.
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            const auto line = process.read_line(std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now()));
            if (!line) return false;
            if (auto e = lumo::Event::deserialize(*line); e && e->get_if<lumo::Event::Ready>()) return true;
        }
        return false;
    }

    // Waits until the log holds `text` once more than `seen` times.
    bool wait_for_count(std::string_view text, std::size_t seen, std::chrono::milliseconds timeout) {
        // The log is counted before the deadline is looked at, so even a timeout of 0 checks once.
        // Polling every 5 ms adds up to about that much to a measured time, little against a goal
        // of 2 s.
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (count_of(process.stderr_text(), text) <= seen) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            std::this_thread::sleep_for(5ms);
        }
        return true;
    }

    // Declared before process, because the child's environment uses its path; in reverse order of
    // destruction the folder also outlasts the process object.
    lumo::testing::TempDir temp;
    lumo::testing::ChildProcess process;
};

// Needs at least one value. Sorting works on the copy, so the caller's list keeps the order of the
// runs; five values give the third smallest.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

constexpr std::string_view paused_line = "[render] 暂停(音乐 + 音效继续)";

// The given position, 700 to 900 across, lies on monitor B, so the full-screen state makes the
// window fill the monitor the wallpaper is on and not the one with the idle windows.
const XDesktopClient::WindowSpec cover_spec{.x = 700, .y = 20, .width = 200, .height = 200,
                                            .states = {"_NET_WM_STATE_FULLSCREEN"}};

void BM_DesktopReadTwentyWindows(benchmark::State& state) {
    Desk desk;
    if (!desk.ready) {
        state.SkipWithError("Xvfb or openbox did not start");
        return;
    }
    auto opened = lumo::desktop::XDesktop::open(desk.x.display().c_str());
    if (!opened) {
        state.SkipWithError("no display");
        return;
    }
    std::size_t clients = 0;
    for (auto _ : state) {
        const auto s = (*opened)->read(0);
        clients = s.stacking.size();
        benchmark::DoNotOptimize(s);
    }
    state.counters["clients"] = static_cast<double>(clients);
}
BENCHMARK(BM_DesktopReadTwentyWindows)->Unit(benchmark::kMillisecond);

void BM_FsSleepCoveredCpu(benchmark::State& state) {
    Desk desk;
    if (!desk.ready) {
        state.SkipWithError("Xvfb or openbox did not start");
        return;
    }
    Renderer r(desk);
    if (!r.start()) {
        state.SkipWithError("the renderer did not draw Renatus");
        return;
    }
    desk.client.show(cover_spec);
    // The count starts from 0, so a single pause line since the renderer's start is enough.
    if (!r.wait_for_count(paused_line, 0, 10s)) {
        state.SkipWithError("the cover did not stop the drawing");
        return;
    }
    std::this_thread::sleep_for(1s);  // past the rebuild's freeing
    for (auto _ : state) {
        // CPU time is read on both sides of the sleep, so loading and the earlier drawing drop
        // out. The goal of 0.1 % allows 30 ms over 30 s; 15 ms would show as 0.05 %.
        const double before = cpu_seconds(r.process.pid());
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(30s);
        const double used = cpu_seconds(r.process.pid()) - before;
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(wall);
        state.counters["cpu_percent"] = 100.0 * used / wall;
        state.counters["cpu_ms"] = used * 1000.0;
    }
}
BENCHMARK(BM_FsSleepCoveredCpu)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_CoverToPauseAndBack(benchmark::State& state) {
    Desk desk;
    if (!desk.ready) {
        state.SkipWithError("Xvfb or openbox did not start");
        return;
    }
    Renderer r(desk);
    if (!r.start()) {
        state.SkipWithError("the renderer did not draw Renatus");
        return;
    }
    std::vector<double> to_pause;
    std::vector<double> to_ready;
    for (auto _ : state) {
        // Counted before the cover appears. Taken afterwards, the count could already include the
        // new line, and the wait would run into its timeout.
        const std::size_t seen = count_of(r.process.stderr_text(), paused_line);
        const auto start = std::chrono::steady_clock::now();
        const Window cover = desk.client.show(cover_spec);
        if (!r.wait_for_count(paused_line, seen, 10s)) {
            state.SkipWithError("the cover did not stop the drawing");
            return;
        }
        to_pause.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        // Only the time to the pause becomes the benchmark's own time; the way back is reported
        // through the counters alone.
        state.SetIterationTime(to_pause.back());
        // Taken before the window is destroyed, so a quick reaction of the renderer is not missed.
        const auto gone = std::chrono::steady_clock::now();
        desk.client.destroy(cover);
        // Waiting for `ready` also sets up the next round, which has to begin with a wallpaper
        // that is drawing again.
        if (!r.next_ready(20s)) {
            state.SkipWithError("the wallpaper did not come back");
            return;
        }
        to_ready.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - gone).count());
    }
    // Every failure above returns, so both lists hold one value per iteration here, five in all,
    // and the median and maximum have something to read.
    state.counters["pause_median_s"] = median(to_pause);
    state.counters["pause_max_s"] = *std::max_element(to_pause.begin(), to_pause.end());
    state.counters["ready_median_s"] = median(to_ready);
}
BENCHMARK(BM_CoverToPauseAndBack)->Iterations(5)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
