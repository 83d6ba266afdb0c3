// `load` → `loaded` of the built renderer in its 1280 × 720 preview window on a private X
// server: glass beach's [extra] (storyboard on, music made here) cold (a new renderer each time)
// and warm (the same renderer again), and Renatus from its .osz, first (extracted) and repeated.
// A warm load is written while the last track has played for a second and a half, as a track
// change comes while a track plays; `warm_back_to_back_ms` writes it the moment the last one
// answered, while the renderer still draws that track's first frames.
// Each figure is the median of 5. The goals: warm, glass beach with its storyboard at most 200 ms and
// Renatus at most 150 ms; each cold load at most 800 ms.

#include "src/ctl/renderer_start.hpp"
#include "tools/testing/child_process.hpp"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A private Xvfb on a display number it picks itself.
class PrivateX {
public:
    PrivateX() {
        int fds[2];
        if (::pipe(fds) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(fds[1], 3);
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 2);
            ::execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1280x720x24", "-nolisten", "tcp",
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        pollfd p{fds[0], POLLIN, 0};
        std::string number;
        char c = 0;
        while (::poll(&p, 1, 10000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(fds[0]);
        if (!number.empty()) display_ = ":" + number;
    }
    ~PrivateX() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

struct TempDir {
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "lumo-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) path = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    fs::path path;
};

fs::path lumo_program() { return fs::canonical("/proc/self/exe").parent_path() / "lumo"; }

// Started as the controller starts a renderer for the default settings: in its environment (one
// sample per pixel, no read-back buffers, its storyboard budgets) and given its setting lines
// first; on the private X server, with no sound server.
std::unique_ptr<lumo::testing::ChildProcess> start_renderer(const PrivateX& x, const fs::path& temp) {
    auto environment = lumo::ctl::renderer_environment(lumo::Settings{});
    environment["DISPLAY"] = x.display();
    environment["TMPDIR"] = temp.string();
    environment["PULSE_SERVER"] = "unix:/nonexistent/pulse";
    auto renderer = std::make_unique<lumo::testing::ChildProcess>(
        lumo_program(), std::vector<std::string>{"--wallpaper", "--preview", "1280x720"},
        lumo::testing::environment_with(environment));
    const auto settings = lumo::ctl::setting_lines(lumo::Settings{}, lumo::Command::SetFfmpegBins{});
    if (settings) (void)renderer->write_raw(*settings);
    return renderer;
}

// Milliseconds from the load line to its `loaded`; negative when none came.
double time_load(lumo::testing::ChildProcess& renderer, const std::string& line) {
    const auto start = Clock::now();
    if (!renderer.write_line(line)) return -1;
    while (auto event = renderer.read_line(std::chrono::seconds(60))) {
        if (event->find(R"("event":"loaded")") != std::string::npos) {
            return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        }
        if (event->find(R"("event":"error")") != std::string::npos) return -1;
    }
    return -1;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::string load_line(const fs::path& path, const std::string& extra) {
    return R"({"cmd":"load","path":")" + path.string() + R"(","speed":1,"start":0,"storyboard":true)" + extra + "}";
}

// Cold: each of 5 loads in a renderer of its own (a fresh temporary folder when `fresh_temp`).
// Warm: 5 more loads of the same line in the last renderer.
void measure(benchmark::State& state, const std::string& line, bool fresh_temp) {
    PrivateX x;
    if (x.display().empty()) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    for (auto _ : state) {
        TempDir shared;
        std::vector<double> cold, warm, back_to_back;
        std::unique_ptr<lumo::testing::ChildProcess> renderer;
        std::vector<std::unique_ptr<TempDir>> own;  // kept while the last renderer runs
        for (int i = 0; i < 5; ++i) {
            own.push_back(std::make_unique<TempDir>());
            renderer.reset();
            renderer = start_renderer(x, fresh_temp ? own.back()->path : shared.path);
            cold.push_back(time_load(*renderer, line));
            if (i < 4) renderer.reset();
        }
        for (int i = 0; i < 5; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            warm.push_back(time_load(*renderer, line));
        }
        for (int i = 0; i < 5; ++i) back_to_back.push_back(time_load(*renderer, line));
        const auto failed = [](const std::vector<double>& v) { return std::ranges::any_of(v, [](double t) { return t < 0; }); };
        if (failed(cold) || failed(warm) || failed(back_to_back)) {
            state.SkipWithError("a load gave no loaded event");
            return;
        }
        state.SetIterationTime(median(warm) / 1000.0);
        state.counters["cold_ms"] = median(cold);
        state.counters["warm_ms"] = median(warm);
        state.counters["warm_back_to_back_ms"] = median(back_to_back);
    }
}

void BM_LoadGlassBeachExtra(benchmark::State& state) {
    const fs::path set = fs::path(LUMO_FIXTURES_DIR) / "mezleca-osu-stuff/data/osu/Songs/2190181 glass beach - neon glow";
    if (!fs::exists(set)) {
        state.SkipWithError("fixture missing");
        return;
    }
    TempDir copy;
    fs::copy(set, copy.path / "set", fs::copy_options::recursive);
    // The set comes without its music: three minutes of tone in its place.
    const std::string make = "ffmpeg -nostdin -loglevel error -y -f lavfi -i sine=frequency=440:duration=180 -b:a 128k '" +
                             (copy.path / "set/audio.mp3").string() + "'";
    if (std::system(make.c_str()) != 0) {
        state.SkipWithError("ffmpeg could not make the music");
        return;
    }
    measure(state, load_line(copy.path / "set/glass beach - neon glow (Shiny Braixen) [extra].osu", ""), false);
}
BENCHMARK(BM_LoadGlassBeachExtra)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_LoadRenatusArchive(benchmark::State& state) {
    const fs::path osz =
        fs::path(LUMO_FIXTURES_DIR) / "ppy-osu/osu.Game.Tests/Resources/Archives/241526 Soleily - Renatus_virtual.osz";
    if (!fs::exists(osz)) {
        state.SkipWithError("fixture missing");
        return;
    }
    // Cold: a fresh temporary folder each time, so the archive is extracted; warm: served from the cache.
    measure(state, load_line(osz, R"(,"diff":"insane")"), true);
}
BENCHMARK(BM_LoadRenatusArchive)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
