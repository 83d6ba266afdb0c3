// The playlist commands the page calls most on big lists, through the dispatcher: `queue` of
// 10,000 entries against a library of 10,000 sets (target < 10 ms), and `playlist_add_batch` of
// 10,000 items into an empty playlist, its one save of settings.json included (target < 10 ms
// plus the save). Prints the median and the 99th percentile of the single calls.

#include "src/commands/arguments.hpp"
#include "src/commands/dispatch.hpp"
#include "src/commands/playlist_commands.hpp"
#include "src/ctl/app.hpp"
#include "src/ctl/playlist_save.hpp"

#include "bench/controller_bench_support.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

namespace {

using namespace lumo;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Drives the playlist commands through the dispatcher against a synthetic library, then times
// their parts separately: building the rows, reading the arguments and saving. The set ids made
// here link library and batch, so each item names a set that exists. Each benchmark that saves
// first creates a World, which redirects the configuration folder, then an app holding the
// library. Wall times are collected per call and handed to the shared report; the two whole
// commands also record CPU time.
constexpr std::size_t list_size = 10000;

// CPU time of the whole process (every thread), in microseconds: on a loaded machine the wall
// time says more about the neighbours than about the command.
double process_cpu_us() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    // Seconds and nanoseconds are both brought to microseconds: 2 s and 500,000 ns give 2,000,500.
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

// Takes its own copy because it sorts. With an even count the median is the upper middle value.
// For 200 samples the indices are 100 and 198; for 30 they are 15 and 29, so there the p99 is
// simply the largest. Empty input prints nothing, as there is no element to index.
void report_cpu(std::vector<double> cpu, const char* what) {
    if (cpu.empty()) return;
    std::sort(cpu.begin(), cpu.end());
    std::printf("%s: CPU median %.2f us, p99 %.2f us\n", what, cpu[cpu.size() / 2],
                cpu[std::min(cpu.size() - 1, cpu.size() * 99 / 100)]);
}

using bench::QuietHost;

// A private application data folder for the saves.
struct World {
    fs::path dir;
    World() {
        std::string pattern = (fs::temp_directory_path() / "lumo-bench-XXXXXX").string();
        // mkdtemp replaces the X's in the buffer itself, so the path is copied to dir only after
        // it succeeds. An empty dir tells the destructor that there is nothing to remove.
        if (::mkdtemp(pattern.data()) == nullptr) return;
        dir = pattern;
        ::setenv("XDG_CONFIG_HOME", pattern.c_str(), 1);
    }
    ~World() {
        std::error_code ec;
        if (!dir.empty()) fs::remove_all(dir, ec);
    }
};

// Used for both the library and the batch, so the ids have to stay identical: 5 gives "100005
// Artist - Title 5". They hold no quotes or backslashes, which lets batch_json insert them
// unescaped.
std::string set_id(std::size_t i) { return std::to_string(100000 + i) + " Artist - Title " + std::to_string(i); }

// Sets of four difficulties each, as a real library has them.
SharedLibrary big_library() {
    Library library;
    library.sets.reserve(list_size);
    for (std::size_t i = 0; i < list_size; ++i) {
        LibrarySet set;
        set.id = set_id(i);
        set.title = "Title " + std::to_string(i);
        // Every third set has a Unicode title, so the rows mix both cases.
        set.title_unicode = i % 3 == 0 ? "タイトル" : "";
        set.artist = "Artist";
        set.root = "/nonexistent/" + set.id;
        for (int d = 0; d < 4; ++d) {
            LibraryBeatmap b;
            // This field holds a file name here, not a hash. batch_json names the "Diff 1" entry
            // by the same text, so the two must change together.
            b.sha2 = "Artist - Title (Mapper) [Diff " + std::to_string(d) + "].osu";
            b.name = "Diff " + std::to_string(d);
            // The difficulties start at 1.5, 2.75, 4.0 and 5.25, shifted by 0 to 0.6 depending on
            // the set: i = 8, d = 2 gives 4.1. The picks by target star therefore vary between
            // sets.
            b.star_rating = 1.5 + d * 1.25 + static_cast<double>(i % 7) / 10.0;
            b.length_ms = 180000.0 + static_cast<double>(i);
            set.beatmaps.push_back(b);
        }
        library.sets.push_back(std::move(set));
    }
    return share(std::move(library));
}

std::shared_ptr<ctl::App> app_with(const SharedLibrary& library) {
    Settings settings = Settings::defaults();
    settings.source = "stable";
    settings.target_star = 4.0;
    auto app = ctl::App::create(std::make_shared<QuietHost>(), std::move(settings), {}, [](std::string_view) {});
    // The library is put in place under its lock, which is released when the function returns.
    std::lock_guard lock(app->state().library_lock);
    app->state().library = ctl::LoadedLibrary{"stable", library};
    return app;
}

using bench::call;

// Alternates the two item forms the command accepts: even indices give an array such as ["100000
// Artist - Title 0",null,8,5.5], odd ones an object with setId and sha2. Both ways of reading an
// item are thus exercised equally.
std::string batch_json() {
    std::string json = "{\"items\":[";
    for (std::size_t i = 0; i < list_size; ++i) {
        if (i != 0) json += ',';
        // Every other item picks by its own target, the rest fix a key.
        json += i % 2 == 0 ? "[\"" + set_id(i) + "\",null,8,5.5]"
                           : "{\"setId\":\"" + set_id(i) + "\",\"sha2\":\"Artist - Title (Mapper) [Diff 1].osu\"}";
    }
    json += "]}";
    return json;
}

void BM_QueueOfTenThousand(benchmark::State& state) {
    // Declared before the app so that the folder is set when the app saves and is removed only
    // after the local app pointer is gone.
    World world;
    const auto library = big_library();
    auto app = app_with(library);
    commands::Runtime runtime;
    std::string text;
    // Fills the playlist before timing begins. The same string receives the reply or, on failure,
    // the message shown as the error.
    if (!call(app, runtime, "playlist_add_batch", batch_json(), text)) {
        state.SkipWithError(text.c_str());
        return;
    }
    std::vector<double> micros;
    std::vector<double> cpu;
    for (auto _ : state) {
        const auto start = Clock::now();
        // The CPU reading is taken inside the wall-clock span, so the wall time includes the cost
        // of both CPU clock calls.
        const double cpu_start = process_cpu_us();
        const bool ok = call(app, runtime, "queue", "{}", text);
        cpu.push_back(process_cpu_us() - cpu_start);
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        // Checked after both times are taken, so the check adds nothing to them.
        if (!ok) {
            state.SkipWithError(text.c_str());
            return;
        }
        benchmark::DoNotOptimize(text);
    }
    bench::report(state, std::move(micros), "queue of 10,000 entries against 10,000 sets");
    report_cpu(std::move(cpu), "queue of 10,000 entries against 10,000 sets");
    std::printf("  reply: %zu bytes\n", text.size());
}
BENCHMARK(BM_QueueOfTenThousand)->Iterations(200)->Unit(benchmark::kMillisecond);

void BM_AddBatchOfTenThousand(benchmark::State& state) {
    World world;
    const auto library = big_library();
    const std::string json = batch_json();
    commands::Runtime runtime;
    std::vector<double> micros;
    std::vector<double> cpu;
    std::string text;
    for (auto _ : state) {
        state.PauseTiming();
        // A new app per iteration gives each batch an empty playlist. Building it is paused out of
        // the library's timer, and it lies outside the span measured by hand as well.
        auto app = app_with(library);
        state.ResumeTiming();
        const auto start = Clock::now();
        const double cpu_start = process_cpu_us();
        const bool ok = call(app, runtime, "playlist_add_batch", json, text);
        cpu.push_back(process_cpu_us() - cpu_start);
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        // The reply must be the number of items, "10000"; success with another count also ends the
        // benchmark as an error.
        if (!ok || text != std::to_string(list_size)) {
            state.SkipWithError(text.c_str());
            return;
        }
    }
    bench::report(state, std::move(micros), "playlist_add_batch of 10,000 items with its save (arguments read included)");
    report_cpu(std::move(cpu), "playlist_add_batch of 10,000 items with its save (arguments read included)");
}
BENCHMARK(BM_AddBatchOfTenThousand)->Iterations(30)->Unit(benchmark::kMillisecond);

// The parts on their own: the rows built under the lock, and the reading of the batch's items.
void BM_QueueRowsAlone(benchmark::State& state) {
    World world;
    const auto library = big_library();
    auto app = app_with(library);
    commands::Runtime runtime;
    std::string text;
    if (!call(app, runtime, "playlist_add_batch", batch_json(), text)) {
        state.SkipWithError(text.c_str());
        return;
    }
    std::vector<double> micros;
    for (auto _ : state) {
        const auto start = Clock::now();
        // Taken inside the timed span, so the figure includes getting the lock that guards the
        // playlist.
        std::lock_guard lock(app->state().playlist_lock);
        // Called directly, without the dispatcher, with the same target star of 4.0 that app_with
        // puts in the settings, to match the whole command.
        text = commands::queue_items_json(app->state().playlist, library.get(), 4.0);
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    bench::report(state, std::move(micros), "  of which the rows of 10,000 entries");
}
BENCHMARK(BM_QueueRowsAlone)->Iterations(200)->Unit(benchmark::kMillisecond);

void BM_ReadBatchItems(benchmark::State& state) {
    bench::report_argument_reading(state, "playlist_add_batch", batch_json(), "  of which reading the 10,000 items");
}
BENCHMARK(BM_ReadBatchItems)->Iterations(30)->Unit(benchmark::kMillisecond);

// The save alone, to tell it apart from the batch's own work.
void BM_SaveOfTenThousand(benchmark::State& state) {
    World world;
    auto app = app_with(big_library());
    commands::Runtime runtime;
    std::string text;
    if (!call(app, runtime, "playlist_add_batch", batch_json(), text)) {
        state.SkipWithError(text.c_str());
        return;
    }
    std::vector<double> micros;
    for (auto _ : state) {
        const auto start = Clock::now();
        // The playlist does not change between iterations, so each save has the same content to
        // write.
        ctl::persist_playlist(*app);
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    bench::report(state, std::move(micros), "the save of a playlist of 10,000 entries");
}
BENCHMARK(BM_SaveOfTenThousand)->Iterations(30)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
