// Playing a track on the real osu!lazer data folder, with the renderer replaced by a recorder:
// by the path cache (a set played before) and by the library (a new process, an empty cache, so
// the whole client.realm is read); and the playlist part of restoring 10,000 saved entries.
// Prints the median of each.

#include "bench/controller_bench_support.hpp"
#include "src/ctl/app.hpp"
#include "src/ctl/library_cache.hpp"
#include "src/ctl/play_track.hpp"
#include "src/lazer/data_dir.hpp"

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>

namespace {

using namespace lumo;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

using bench::QuietHost;

// The last argument takes the place of the renderer and drops every line it is given, so the times
// below hold the controller's work and no child process.
std::shared_ptr<ctl::App> recorded_app() {
    return ctl::App::create(std::make_shared<QuietHost>(), Settings::defaults(), {}, [](std::string_view) {});
}

// A private application data folder and the fixture as the manual osu!lazer folder.
struct World {
    fs::path dir;
    bool ready = false;
    // When the folder cannot be made, dir stays empty and ready false, so the destructor removes
    // nothing and the benchmarks skip. mkdtemp writes the final name into pattern itself, which is
    // why dir is assigned only after it.
    World() {
        std::string pattern = (fs::temp_directory_path() / "lumo-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) return;
        dir = pattern;
        ::setenv("XDG_CONFIG_HOME", pattern.c_str(), 1);
        // Comes after XDG_CONFIG_HOME is set, so that settings kept under that folder land in the
        // scratch folder and not in the user's own.
        ready = lazer::set_manual_dir(fs::path(LUMO_FIXTURES_DIR) / "mezleca-osu-stuff/data/lazer").has_value();
    }
    ~World() {
        std::error_code ec;
        if (!dir.empty()) fs::remove_all(dir, ec);
    }
    fs::path cache_file() const { return dir / "com.velthar.lumo" / "path-cache.json"; }
};

// The set of the fixture's complete osu!lazer beatmap set.
constexpr std::string_view played_online_id = "2402889";

// Only the set id is filled in; the other fields keep their defaults, so the lookup has nothing
// but the set to go by.
QueueEntry track_of(const std::string& set_id) {
    QueueEntry track;
    track.set_id = set_id;
    return track;
}

// Looks up the library's own id of the set with the wanted online id. Without such a set it falls
// back to the first one, and it gives nothing when the library cannot be read or holds no sets.
std::optional<std::string> played_set(ctl::App& app) {
    const auto library = ctl::load_library(app, "lazer", false);
    if (!library) return std::nullopt;
    for (const auto& set : (*library)->sets) {
        if (std::to_string(set.online_id) == played_online_id) return set.id;
    }
    return (*library)->sets.empty() ? std::nullopt : std::optional<std::string>((*library)->sets.front().id);
}

// Takes the times by value, because sorting reorders them. For an even count the median is the
// upper of the two middle values: 200 runs use index 100.
void report(benchmark::State& state, std::vector<double> micros, const char* what) {
    if (micros.empty()) return;
    std::sort(micros.begin(), micros.end());
    const double median = micros[micros.size() / 2];
    state.counters["median_us"] = median;
    std::printf("%s: median %.1f us, max %.1f us over %zu runs\n", what, median, micros.back(), micros.size());
}

void BM_PlayTrackByTheCache(benchmark::State& state) {
    World world;
    if (!world.ready) return state.SkipWithError("the osu!lazer fixture is missing");
    auto app = recorded_app();
    const auto set = played_set(*app);
    // This first play goes through an app that has just read the library, and it leaves behind the
    // path cache that the measured app relies on.
    if (!set || !ctl::play_track(*app, track_of(*set), 0.0f)) return state.SkipWithError("no first play");
    // A second app, which has not loaded the library itself, so the quick answer has to come from
    // the saved paths.
    auto cached = recorded_app();
    std::vector<double> micros;
    for (auto _ : state) {
        const auto start = Clock::now();
        const auto route = ctl::play_track_routed(*cached, track_of(*set), 0.0f);
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        // Checked after the time is taken: a run that took another route would give a figure for
        // the wrong thing, so it ends the benchmark instead.
        if (!route || *route != ctl::TrackRoute::cache) return state.SkipWithError("not played from the cache");
    }
    report(state, micros, "play_track by the path cache");
}
BENCHMARK(BM_PlayTrackByTheCache)->Iterations(200)->Unit(benchmark::kMicrosecond);

void BM_PlayTrackByTheLibrary(benchmark::State& state) {
    World world;
    if (!world.ready) return state.SkipWithError("the osu!lazer fixture is missing");
    // The app used for the lookup is a temporary and gone after this statement, so the library it
    // loaded cannot serve the measured runs.
    const auto set = played_set(*recorded_app());
    if (!set) return state.SkipWithError("no set");
    std::vector<double> micros;
    for (auto _ : state) {
        state.PauseTiming();
        std::error_code ec;
        // Both steps are needed in every run: the previous play may have written the cache again,
        // and an app that has already played would have its library loaded. They sit in the paused
        // part, and micros leaves them out as well.
        fs::remove(world.cache_file(), ec);
        auto app = recorded_app();
        state.ResumeTiming();
        const auto start = Clock::now();
        const auto route = ctl::play_track_routed(*app, track_of(*set), 0.0f);
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        if (!route || *route != ctl::TrackRoute::library) return state.SkipWithError("not played through the library");
    }
    report(state, micros, "play_track by the library (client.realm read)");
}
BENCHMARK(BM_PlayTrackByTheLibrary)->Iterations(20)->Unit(benchmark::kMillisecond);

// What restoring does with the playlist lock held: the list rebuilt from the saved tracks, and the
// saved track found in it.
void BM_RestoreTenThousandSavedEntries(benchmark::State& state) {
    // The play mode comes from the Arg values at the registration, so one body measures both list
    // order and random.
    const auto mode = static_cast<PlayMode>(state.range(0));
    std::vector<SavedTrack> saved;
    for (int i = 0; i < 10000; ++i) {
        saved.push_back({"set-" + std::to_string(i), "sha2-" + std::to_string(i), 0, "Title " + std::to_string(i),
                         "Artist", 123456.0});
    }
    auto app = recorded_app();
    std::vector<double> micros;
    for (auto _ : state) {
        const auto start = Clock::now();
        {
            // Taken inside the measured span, as the figure stands for how long others would wait
            // for the playlist. Nobody competes for it here, so waiting adds nothing.
            std::lock_guard lock(app->state().playlist_lock);
            app->state().playlist.restore(saved, mode, 5000);
            // This is the last saved track, i = 9999, so a search from the front would have to
            // pass all the others.
            app->state().playlist.find("set-9999", std::string("sha2-9999"));
        }
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    report(state, micros, mode == PlayMode::random ? "restore 10,000 entries (random)" : "restore 10,000 entries (list order)");
}
BENCHMARK(BM_RestoreTenThousandSavedEntries)
    ->Arg(static_cast<int>(PlayMode::list_order))
    ->Arg(static_cast<int>(PlayMode::random))
    ->Iterations(100)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
