// The library source commands: `library_refresh` of the osu!stable fixture through the
// dispatcher, read from disk each time (refresh true) and from the library held (refresh false),
// and writing the `LibraryStatus` of 10,000 synthetic sets (4 difficulties and 6 files each).
// Prints the median and the 99th percentile of the single calls, and the reply's size.

#include "src/commands/dispatch.hpp"
#include "src/commands/library_status.hpp"
#include "src/ctl/app.hpp"
#include "src/stable/manual_dir.hpp"

#include "bench/controller_bench_support.hpp"

#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>

namespace {

using namespace lumo;
using Clock = std::chrono::steady_clock;

using bench::QuietHost;

// Times whole commands one call at a time and hands the single times to a shared report, because
// percentiles cannot be had from an average over the loop. The two refresh benchmarks share one
// helper that sets the source folder, makes an app and loads once before timing. The status
// benchmark needs no app: it writes JSON from a library made in memory. The environment is set in
// main before the benchmarks run.
const std::filesystem::path stable_fixture = std::filesystem::path(LUMO_FIXTURES_DIR) / "mezleca-osu-stuff/data/osu";

using bench::call;

// Only args differs between the two refresh benchmarks; what is the label of the printed report.
void time_refresh(benchmark::State& state, const char* args, const char* what) {
    if (!stable::set_manual_dir(stable_fixture)) {
        state.SkipWithError("no osu!stable fixture");
        return;
    }
    Settings settings = Settings::defaults();
    settings.source = "stable";
    auto app = ctl::App::create(std::make_shared<QuietHost>(), settings, {}, [](std::string_view) {});
    commands::Runtime runtime;
    std::string text;
    // One untimed load comes first, so that the held case has a library to answer from. The text
    // receives the reply, or the message shown when the call fails.
    if (!call(app, runtime, "library_refresh", "{}", text)) {
        state.SkipWithError(text.c_str());
        return;
    }
    std::vector<double> micros;
    for (auto _ : state) {
        const auto start = Clock::now();
        const bool ok = call(app, runtime, "library_refresh", args, text);
        // The clock is read before the result is checked, so the check stays out of the sample.
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        if (!ok) {
            state.SkipWithError(text.c_str());
            return;
        }
    }
    // The size is that of the last reply, as text is reused by each call.
    state.counters["reply_bytes"] = static_cast<double>(text.size());
    bench::report(state, std::move(micros), what);
}

void BM_LibraryRefreshStableFromDisk(benchmark::State& state) {
    time_refresh(state, R"({"refresh":true})", "library_refresh stable, read again");
}
// The fixed count sets the number of samples: with 50, the 99th percentile lies at or near the
// slowest call.
BENCHMARK(BM_LibraryRefreshStableFromDisk)->Iterations(50)->Unit(benchmark::kMillisecond);

void BM_LibraryRefreshStableHeld(benchmark::State& state) {
    time_refresh(state, R"({"refresh":false})", "library_refresh stable, library held");
}
BENCHMARK(BM_LibraryRefreshStableHeld)->Iterations(200)->Unit(benchmark::kMillisecond);

// The content depends only on the indices, so every run writes the same library. Names and ids
// vary by set, while the hashes repeat from set to set.
Library synthetic_library(std::size_t sets) {
    Library library;
    library.sets.reserve(sets);
    for (std::size_t i = 0; i < sets; ++i) {
        LibrarySet set;
        set.id = "set-" + std::to_string(i) + "-3f6c2b1e9a7d4c58";
        set.online_id = static_cast<std::int64_t>(1000000 + i);
        set.date_added_ms = 1734307200123 + static_cast<std::int64_t>(i);
        set.artist = "Artist " + std::to_string(i);
        set.artist_unicode = "アーティスト";
        set.title = "A Title With Some Words " + std::to_string(i);
        set.title_unicode = "タイトル";
        set.creator = "mapper";
        set.tags = "tag1 tag2 tag3 japanese pop electronic";
        set.source = "game";
        set.root = "/home/user/.wine/drive_c/osu!/Songs/" + set.id;
        for (int d = 0; d < 4; ++d) {
            LibraryBeatmap b;
            // 63 characters and one digit make the 64 of a SHA-256 in hex; the MD5 below is 31 and
            // one, making 32. The digit keeps the four difficulties of a set apart.
            b.sha2 = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcde" + std::to_string(d);
            b.md5 = "0123456789abcdef0123456789abcde" + std::to_string(d);
            b.name = "Difficulty " + std::to_string(d);
            b.ruleset = "osu";
            b.star_rating = 1.2345678 * (d + 1);
            b.length_ms = 123456.5;
            b.ar = 9.3;
            b.cs = 4.2;
            b.od = 8.5;
            b.hp = 6.1;
            b.bpm = 174.99;
            // Four ids are set aside per set, so none repeat: set 2, difficulty 3 gets 4000000 + 8
            // + 3 = 4000011.
            b.online_id = static_cast<std::int64_t>(4000000 + i * 4 + d);
            set.beatmaps.push_back(std::move(b));
        }
        for (int f = 0; f < 6; ++f) {
            set.files.push_back({"file-" + std::to_string(f) + ".png", "", static_cast<std::uint64_t>(100000 + f)});
        }
        library.sets.push_back(std::move(set));
    }
    return library;
}

void BM_WriteLibraryStatus10000Sets(benchmark::State& state) {
    commands::LibraryStatus status;
    status.source = "stable";
    status.realm_path = "/home/user/.wine/drive_c/osu!/osu!.db";
    // The library is made and shared before the loop, so the samples hold only the writing of the
    // JSON.
    status.library = share(synthetic_library(10000));
    std::vector<double> micros;
    std::size_t bytes = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        auto text = commands::library_status_json(status);
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        // Taken after the clock stops; the string is also freed outside the sample, at the end of
        // the iteration.
        bytes = text.size();
        benchmark::DoNotOptimize(text);
    }
    state.counters["reply_bytes"] = static_cast<double>(bytes);
    bench::report(state, std::move(micros), "LibraryStatus of 10,000 sets");
}
BENCHMARK(BM_WriteLibraryStatus10000Sets)->Iterations(30)->Unit(benchmark::kMillisecond);

} // namespace

// Written out instead of using BENCHMARK_MAIN, because the config folder must be set before a
// benchmark runs and removed after the last.
int main(int argc, char** argv) {
    // The loads save the playlist: into a private folder, never the user's own settings.
    char folder[] = "/tmp/lumo-bench-XXXXXX";
    // mkdtemp replaces the X's in place, so folder then holds the real path, which the removal
    // below uses. The final 1 overwrites a value already in the environment.
    if (::mkdtemp(folder) != nullptr) ::setenv("XDG_CONFIG_HOME", folder, 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(folder);
    return 0;
}
