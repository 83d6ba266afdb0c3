// Main-thread cost of the renderer's redraw per frame at 1280 × 720 on the GPU driver there is
// (llvmpipe on a machine without a GPU), in a window on a private X server, split as the
// redraw runs it: the clock's tick, the scene's batch, the storyboard's draw and the present.
// Frames run at 60 per second of simulated time through three 5 s stretches of each track (a
// quarter, half and three quarters in). Prints, per part, the median and 99th percentile of
// the main thread's CPU time and of the wall time, in µs. Goal for the tick plus the batches:
// below 1 ms typical, below 3 ms on the heaviest storyboard.

#include "platform/audio/null_output.hpp"
#include "platform/window/event_loop.hpp"
#include "src/wall/audio_pipeline.hpp"
#include "src/wall/playback_recorder.hpp"
#include "quillon/scene/break_lighten.hpp"
#include "src/wall/track_duration.hpp"
#include "src/wall/wall_app.hpp"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

// Loads a beatmap into a real WallApp and steps it by hand, one frame at a time. The private X
// server must be up before the event loop is created, since it supplies the display. The app's
// clock, music position and audio output are stand-still objects that move only when the frame
// loop moves them, so the simulated time does not depend on how fast the machine draws. Every
// frame sets the music, ticks, fills the batch, draws the storyboard and presents, and each part's
// Timer gains one sample. The samples are reduced to percentiles once all stretches are done.
extern char** environ;

namespace {

using lumo::wall::Instant;

// A private Xvfb on a display number it picks itself, in this process's DISPLAY while it lives.
class PrivateX {
public:
    // Starts the server and waits until it writes its display number into a pipe. If the pipe, the
    // spawn or the wait fails, ok() stays false and DISPLAY is left as it was.
    PrivateX() {
        int fds[2];
        // Both ends close on exec, so the server keeps only the copy made below as descriptor 3,
        // the number passed with -displayfd.
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        char* argv[] = {const_cast<char*>("Xvfb"), const_cast<char*>("-displayfd"), const_cast<char*>("3"),
                        const_cast<char*>("-screen"), const_cast<char*>("0"), const_cast<char*>("1280x720x24"),
                        const_cast<char*>("-nolisten"), const_cast<char*>("tcp"), nullptr};
        // The pid is reset on failure because the read loop and the destructor both take a
        // positive pid to mean a running child.
        if (::posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv, environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        // The parent's write end is closed by now, so if the server exits early the read returns 0
        // and the loop ends without sitting out the ten-second timeout. Input of "7" and a newline
        // gives DISPLAY ":7".
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char c = 0;
        while (pid_ > 0 && ::poll(&p, 1, 10000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(fds[0]);
        if (!number.empty()) ::setenv("DISPLAY", (":" + number).c_str(), 1);
        ok_ = !number.empty();
    }
    // The early return matters: kill with a pid of -1 would signal every process this user may
    // signal. Waiting after SIGTERM reaps the child, so no zombie stays behind.
    ~PrivateX() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    bool ok() const { return ok_; }

private:
    pid_t pid_ = -1;
    bool ok_ = false;
};

// Stands still while a frame is drawn; run_track adds one frame's length to now_ after each
// present.
class SimulatedClock final : public lumo::wall::MonotonicClock {
public:
    Instant now() const override { return now_; }
    Instant now_ = Instant{} + std::chrono::hours(1);
};

// Reports the position the frame loop writes into it and ignores sounds and loop changes. Until
// the first frame sets it, there is no position to report.
class IdealMusic final : public lumo::wall::PlaybackRecorder {
public:
    std::optional<double> music_ms() const override { return music; }
    void sound_started(const lumo::wall::SoundStart&) override {}
    void loop_changed(const lumo::wall::LoopChange&) override {}
    std::optional<double> music;
};

// Wall and main-thread CPU time of one part of a frame.
struct Timer {
    // Counts the calling thread alone, so time spent waiting or in a driver's worker threads shows
    // up only in the wall figures.
    static timespec cpu_now() {
        timespec t{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return t;
    }
    // The nanosecond difference may be negative and still sums correctly: from 1.9 s to 2.1 s is
    // 1,000,000 - 800,000 = 200,000 µs.
    static double us(timespec a, timespec b) {
        return static_cast<double>(b.tv_sec - a.tv_sec) * 1e6 + static_cast<double>(b.tv_nsec - a.tv_nsec) / 1e3;
    }
    template <class F>
    void time(F&& part) {
        // The wall clock is read first and last, so its interval encloses the CPU interval.
        const auto w0 = std::chrono::steady_clock::now();
        const auto c0 = cpu_now();
        part();
        cpu_us.push_back(us(c0, cpu_now()));
        wall_us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - w0).count());
    }
    std::vector<double> cpu_us, wall_us;
};

// Takes a copy, so that sorting leaves the caller's samples in frame order. With 900 samples the
// median is element 450 and the 99th percentile element 891; an empty vector gives 0.
double percentile(std::vector<double> v, std::size_t per_cent) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, v.size() * per_cent / 100)];
}

void run_track(benchmark::State& state, const std::filesystem::path& file) {
    if (!std::filesystem::exists(file)) {
        state.SkipWithError("fixture missing");
        return;
    }
    // Declared outside the loop so that the server outlives every window opened on it.
    PrivateX x;
    if (!x.ok()) {
        state.SkipWithError("no Xvfb");
        return;
    }
    for (auto _ : state) {
        auto loop = lumo::window::EventLoop<lumo::wall::WallUserEvent>::create();
        if (!loop) {
            state.SkipWithError("no event loop");
            return;
        }
        const int sink = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        SimulatedClock clock;
        IdealMusic music;
        lumo::wall::WallApp app({**loop, clock, nullptr, nullptr, &music},
                                {(*loop)->proxy(), std::make_shared<lumo::wall::EventOut>(sink),
                                 std::make_shared<lumo::wall::CommandQueue>()},
                                std::pair<std::uint32_t, std::uint32_t>{1280, 720}, std::nullopt);
        app.fps_cap = 60;
        auto output = std::make_unique<lumo::audio::NullOutput>(lumo::audio::NullOutput::Options{.paced = false});
        // The raw pointer is taken before ownership moves into the engine; the frame loop needs it
        // to advance the output by hand.
        auto* mixer = output.get();
        app.audio = std::make_unique<lumo::wall::AudioPipeline>(std::move(*lumo::audio::Engine::start(std::move(output))));
        lumo::LoadCommand load;
        load.path = file.string();
        load.loop_playback = false;
        app.handle_command(lumo::Command{load});
        // These are dereferenced below without further checks. The storyboard layer is not among
        // them, as its absence is handled in the frame.
        if (!app.surface || !app.model || !app.scene || !app.atlas || !app.loaded_skin) {
            ::close(sink);
            state.SkipWithError("the track did not load with a window");
            return;
        }

        Timer tick, scene, storyboard, present;
        const double end = lumo::wall::play_end_ms(*app.model);
        const auto frame = std::chrono::nanoseconds(1'000'000'000 / 60);
        for (const double from : {end * 0.25, end * 0.5, end * 0.75}) {
            app.jump_clock(from);
            double music_ms = from, mixed_ms = from;
            // At most 300 frames, or 5 s, per stretch; it ends early if the app stops playing, so
            // the total may be below 900.
            for (int i = 0; i < 300 && app.playing; ++i, music_ms += 1000.0 / 60.0) {
                music.music = music_ms;
                tick.time([&] { app.tick(); });
                // The parts of the redraw's frame, as it draws them.
                const double t = app.clock_ms;
                scene.time([&] {
                    auto snapshot = app.model->snapshot_at(t);
                    app.batch.clear();
                    if (snapshot) {
                        snapshot->time = t;
                        app.scene->draw(*app.model, quillon::scene::FrameInputs{*app.atlas, *app.loaded_skin}, *snapshot, app.batch);
                    }
                    // Closed outside the condition, so a time without a snapshot still hands
                    // present a finished, empty batch.
                    app.batch.end_segment();
                });
                storyboard.time([&] {
                    // Without a storyboard the timer still records a sample, which keeps the
                    // parts' vectors equally long for the sum per frame.
                    if (!app.storyboard_layer) return;
                    app.storyboard_layer->dim = std::clamp(
                        quillon::scene::background_brightness(app.bg_opacity, app.scene->break_lighten, *app.model, t), 0.0f, 1.0f);
                    app.storyboard_layer->passing = app.model->health.health_at(t) >= 0.5;
                    app.storyboard_layer->draw(static_cast<float>(app.clock_ms), app.surface->renderer(), *app.atlas);
                });
                present.time([&] { app.surface->present(app.batch, {0.0, 0.0, 0.0, 1.0}); });
                clock.now_ += frame;
                // Lets the output follow the music in 10 ms steps, staying less than one step
                // behind. From 0, the frame at 16.7 ms advances once and the one at 33.3 ms twice.
                for (; mixed_ms + 10 <= music_ms; mixed_ms += 10) mixer->advance(1);
            }
        }
        // The layer's GPU objects go while the surface's context still lives, as the app lets them go.
        app.storyboard_layer.reset();
        app.surface.reset();
        app.window.reset();
        ::close(sink);

        // Summed per frame before taking percentiles, because the parts' medians do not add up to
        // the median of the sums: 1, 1, 9 and 9, 1, 1 both have median 1, but their sums have
        // median 10.
        std::vector<double> batches_cpu(tick.cpu_us.size());
        for (std::size_t i = 0; i < batches_cpu.size(); ++i) batches_cpu[i] = tick.cpu_us[i] + scene.cpu_us[i] + storyboard.cpu_us[i];
        std::printf("%s: %zu frames at 1280x720\n", file.filename().c_str(), tick.cpu_us.size());
        const std::array<std::pair<const char*, const Timer*>, 4> parts{
            {{"tick", &tick}, {"scene batch", &scene}, {"storyboard draw", &storyboard}, {"present", &present}}};
        for (const auto& [name, timer] : parts) {
            std::printf("  %-16s cpu median %9.1f µs  p99 %9.1f µs   wall median %9.1f µs  p99 %9.1f µs\n", name,
                        percentile(timer->cpu_us, 50), percentile(timer->cpu_us, 99), percentile(timer->wall_us, 50),
                        percentile(timer->wall_us, 99));
            state.counters[std::string(name) + " cpu median us"] = percentile(timer->cpu_us, 50);
            state.counters[std::string(name) + " cpu p99 us"] = percentile(timer->cpu_us, 99);
        }
        std::printf("  %-16s cpu median %9.1f µs  p99 %9.1f µs\n", "tick + batches", percentile(batches_cpu, 50),
                    percentile(batches_cpu, 99));
    }
}

const std::filesystem::path fixtures = LUMO_FIXTURES_DIR;

void BM_RedrawRenatusInsane(benchmark::State& state) {
    run_track(state, fixtures / "ppy-osu/osu.Game.Tests/Resources/Soleily - Renatus (Gamu) [Insane].osu");
}
void BM_RedrawNeonGlowExtra(benchmark::State& state) {
    run_track(state, fixtures / "mezleca-osu-stuff/data/osu/Songs/2190181 glass beach - neon glow/"
                                "glass beach - neon glow (Shiny Braixen) [extra].osu");
}

// One iteration already yields hundreds of frame samples. The time the library itself reports also
// covers loading the track, so the figures to read are the counters and the printed lines.
BENCHMARK(BM_RedrawRenatusInsane)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RedrawNeonGlowExtra)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
