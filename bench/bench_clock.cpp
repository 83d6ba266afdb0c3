// Main-thread CPU of the playback clock's tick per frame (following the music, the freeze watch
// and the sound scheduler, sounds started on a silent engine) while a whole track plays at
// 144 frames per second in simulated time. Prints the median and 99th percentile in µs. Goal
// for the tick plus the frame's batches: below 1 ms typical.

#include "platform/audio/null_output.hpp"
#include "src/wall/audio_pipeline.hpp"
#include "src/wall/playback_recorder.hpp"
#include "src/wall/wall_app.hpp"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace {

using lumo::wall::Instant;

// Time here stands still until run_track adds a frame to now_, so a whole track passes as fast as
// the ticks can be computed, and every tick sees evenly spaced instants.
class SimulatedClock final : public lumo::wall::MonotonicClock {
public:
    Instant now() const override { return now_; }
    Instant now_ = Instant{} + std::chrono::hours(1);
};

// Creating a window fails on purpose, and waiting and exiting do nothing, because run_track calls
// tick itself and no window loop runs.
class NoWindows final : public lumo::window::LoopControl {
public:
    lumo::Result<std::shared_ptr<lumo::window::Window>> create_window(const lumo::window::WindowAttributes&) override {
        return lumo::fail("none");
    }
    void wait_until(lumo::window::Clock::time_point) override {}
    void exit() override {}
};

// Plays two parts: it hands the app the music position that run_track wrote just before the tick,
// free of the jitter of a real stream, and it counts the sounds the scheduler starts. While music
// is empty, the app is told that no position is known.
class IdealMusic final : public lumo::wall::PlaybackRecorder {
public:
    std::optional<double> music_ms() const override { return music; }
    void sound_started(const lumo::wall::SoundStart&) override { ++started; }
    void loop_changed(const lumo::wall::LoopChange&) override {}
    std::optional<double> music;
    std::size_t started = 0;
};

// Each iteration builds a new app, loads the file and ticks until the track ends, so nothing
// carries over from an earlier pass. The counters are set anew by each pass and therefore hold the
// last one.
void run_track(benchmark::State& state, const std::filesystem::path& file) {
    if (!std::filesystem::exists(file)) {
        state.SkipWithError("fixture missing");
        return;
    }
    for (auto _ : state) {
        auto wakeup = lumo::window::Wakeup::create();
        auto queue = std::make_shared<lumo::window::UserQueue<lumo::wall::WallUserEvent>>(*wakeup);
        const int sink = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        NoWindows loop;
        SimulatedClock clock;
        IdealMusic music;
        lumo::wall::WallApp app({loop, clock, nullptr, nullptr, &music},
                                {lumo::wall::WallProxy(queue), std::make_shared<lumo::wall::EventOut>(sink),
                                 std::make_shared<lumo::wall::CommandQueue>()},
                                std::nullopt, std::nullopt);
        app.render_mode = 4;
        auto output = std::make_unique<lumo::audio::NullOutput>(lumo::audio::NullOutput::Options{.paced = false});
        // Kept before the output is moved into the engine, because advance is called on it later.
        // The pointer is valid only as long as the engine in app.audio keeps the output alive.
        auto* mixer = output.get();
        app.audio = std::make_unique<lumo::wall::AudioPipeline>(std::move(*lumo::audio::Engine::start(std::move(output))));
        double mixed_ms = 0;
        lumo::LoadCommand load;
        load.path = file.string();
        load.loop_playback = false;
        app.handle_command(lumo::Command{load});
        std::vector<double> us;
        // Integer division gives 6,944,444 ns, about 0.44 ns short of the frame length that
        // real_ms grows by. Over 86,400 frames, ten minutes, the clock falls only some 38 µs
        // behind the music.
        const auto frame = std::chrono::nanoseconds(1'000'000'000 / 144);
        // If the load leaves the app not playing, no frame runs and us stays empty, which the
        // statistics below allow for.
        for (double real_ms = 0; app.playing && app.clock_ms < app.duration_ms; real_ms += 1000.0 / 144.0) {
            music.music = real_ms;
            // Measured with the real steady clock, as the simulated one does not move during a
            // tick. Only tick lies between the two readings; moving the clock and mixing stay
            // outside.
            const auto t0 = std::chrono::steady_clock::now();
            app.tick();
            us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
            clock.now_ += frame;
            // The silent engine mixes along, so finished sounds make room for new ones.
            for (; mixed_ms + 10 <= real_ms; mixed_ms += 10) mixer->advance(1);
        }
        ::close(sink);
        std::sort(us.begin(), us.end());
        const double median = us.empty() ? 0 : us[us.size() / 2];
        // Index of the 99th percentile in the sorted times: 26,000 frames give 25,740. With one
        // frame the index is 0, and an empty list is caught first, since size() - 1 would wrap
        // around.
        const double p99 = us.empty() ? 0 : us[std::min(us.size() - 1, us.size() * 99 / 100)];
        state.counters["frames"] = static_cast<double>(us.size());
        state.counters["sounds"] = static_cast<double>(music.started);
        state.counters["tick_median_us"] = median;
        state.counters["tick_p99_us"] = p99;
        std::printf("%s: %zu frames, %zu sounds, tick median %.2f µs, p99 %.2f µs\n", file.filename().c_str(), us.size(),
                    music.started, median, p99);
    }
}

const std::filesystem::path fixtures = LUMO_FIXTURES_DIR;

void BM_TickRenatusInsane(benchmark::State& state) {
    run_track(state, fixtures / "ppy-osu/osu.Game.Tests/Resources/Soleily - Renatus (Gamu) [Insane].osu");
}
void BM_TickNeonGlowExtra(benchmark::State& state) {
    run_track(state, fixtures / "mezleca-osu-stuff/data/osu/Songs/2190181 glass beach - neon glow/"
                                "glass beach - neon glow (Shiny Braixen) [extra].osu");
}

// One pass is enough, because the samples are the thousands of single ticks within it and not the
// iterations.
BENCHMARK(BM_TickRenatusInsane)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TickNeonGlowExtra)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
