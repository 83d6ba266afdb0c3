// The osu!stable library load over a synthetic installation, made once in a temporary folder:
// an osu!.db of 10,000 sets with three difficulties each (10 timing points and star ratings
// apiece), their Songs folders holding a .osu and a bg.jpg each, and a collection.db. The goal
// is a load under 1 s; the reader alone and the folder scan are timed as well.

#include "platform/sys/log.hpp"
#include "src/library/parallel_chunks.hpp"
#include "src/stable/library_load.hpp"
#include "src/tests/stable_db_writer.hpp"
#include "tools/testing/scoped_env.hpp"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <chrono>
#include <fstream>
#include <mutex>

namespace {

namespace fs = std::filesystem;
namespace stable = lumo::stable;

// Builds one synthetic installation and times the library load on it, whole and in parts. The
// constructor of Installation fills the database records and writes matching folders to disk;
// installation() runs it once, and the benchmarks share the result. The reader is timed on the
// database bytes held in memory, while the folder scan and the full load go to the disk. LoadLine
// catches the load's own log line so that it can be printed beside the figures.
constexpr std::size_t sets = 10'000;

// Keeps just the latest message of one log target. The lock lets messages arrive from several
// threads while line() hands out a copy.
class LoadLine : public lumo::log::Sink {
public:
    bool enabled(lumo::log::Level, std::string_view target) const override { return target == "lumo::stable"; }
    void write(lumo::log::Level, std::string_view, std::string_view message) override {
        std::lock_guard guard(lock_);
        line_ = message;
    }
    std::string line() {
        std::lock_guard guard(lock_);
        return line_;
    }

private:
    std::mutex lock_;
    std::string line_;
};

void write(const fs::path& file, std::string_view bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

struct Installation {
    Installation() {
        stable::OsuDb db;
        db.version = 20251102;
        stable::CollectionDb collections;
        collections.version = 20251102;
        // Sized before the loop, because sets are dealt out by s % 20; the names follow at the
        // end. Each collection receives 500 sets, which is 1,500 hashes.
        collections.collections.resize(20);
        for (std::size_t s = 0; s < sets; ++s) {
            const std::string folder = fmt::format("{} Artist {} - Title {}", 100000 + s, s, s);
            for (std::size_t d = 0; d < 3; ++d) {
                stable::OsuDbBeatmap b;
                b.artist = fmt::format("Artist {}", s);
                b.title = fmt::format("Title {}", s);
                b.creator = "mapper";
                b.difficulty = fmt::format("Diff {}", d);
                // Not a real hash but a unique number in its shape: set 2, difficulty 1 gives 7,
                // padded to 32 hex digits. The same number serves as beatmap_id.
                b.md5 = fmt::format("{:032x}", s * 3 + d);
                b.osu_file = fmt::format("Artist {} - Title {} (mapper) [Diff {}].osu", s, s, d);
                b.audio_file = "audio.mp3";
                b.folder_name = folder;
                b.beatmap_set_id = static_cast<std::int32_t>(100000 + s);
                b.beatmap_id = static_cast<std::int32_t>(s * 3 + d);
                b.approach_rate = 9;
                b.total_time_ms = 180000;
                for (auto& list : b.star_ratings) {
                    // The stars depend on the difficulty alone: 4.5, 5.5 and 6.5 for d = 0, 1 and
                    // 2, the same under each mods value.
                    for (std::int32_t mods : {0, 2, 16, 64, 256}) list.push_back({mods, 4.5 + d});
                }
                // Even and odd points alternate: t = 2 gives {331, 2000, true} and t = 3 gives
                // {-100, 3000, false}.
                for (int t = 0; t < 10; ++t) b.timing_points.push_back({t % 2 ? -100.0 : 333.0 - t, t * 1000.0, t % 2 == 0});
                // The hash is copied here before the next line moves b away.
                collections.collections[s % 20].md5s.push_back(b.md5);
                db.beatmaps.push_back(std::move(b));
            }
            const fs::path path = dir.path() / "Songs" / folder;
            fs::create_directories(path);
            // back() is the record the inner loop added last, so the one .osu on disk is that of
            // Diff 2.
            write(path / db.beatmaps.back().osu_file.value(), "osu file format v14\n");
            // The space after \xE0 ends the escape; the letter a straight after it would be read
            // as another hex digit.
            write(path / "bg.jpg", "\xFF\xD8\xFF\xE0 a picture");
        }
        for (std::size_t c = 0; c < collections.collections.size(); ++c) {
            collections.collections[c].name = fmt::format("collection {}", c);
        }
        osu_db = lumo::testing::osu_db_bytes(db);
        write(dir.path() / "osu!.db", osu_db);
        write(dir.path() / "collection.db", lumo::testing::collection_db_bytes(collections));
    }

    lumo::testing::TempDir dir;
    std::string osu_db;
};

// Made on the first call. The benchmarks call this before their loops, so the cost of writing the
// files stays out of the timings.
Installation& installation() {
    static Installation made;
    return made;
}

void BM_ReadOsuDb10000Sets(benchmark::State& state) {
    const auto& made = installation();
    for (auto _ : state) {
        auto db = stable::read_osu_db(made.osu_db);
        if (!db) {
            state.SkipWithError(db.error().message().c_str());
            break;
        }
        benchmark::DoNotOptimize(db);
    }
    state.counters["osu_db_MB"] = static_cast<double>(made.osu_db.size()) / (1 << 20);
}
BENCHMARK(BM_ReadOsuDb10000Sets)->Unit(benchmark::kMillisecond);

// The workers' part alone: every folder listed, its pictures measured and its time read.
void BM_ScanFolders10000Sets(benchmark::State& state) {
    const auto& made = installation();
    const auto groups = stable::detail::group_folders(*stable::read_osu_db(made.osu_db));
    for (auto _ : state) {
        // The scan takes the tasks by move, so each iteration needs a new list; the clock stands
        // still while it is copied from groups.
        state.PauseTiming();
        std::vector<stable::ScanTask> tasks;
        for (const auto& group : groups) tasks.push_back({made.dir.path() / "Songs" / group.id, group});
        state.ResumeTiming();
        // The chunk size comes from groups, which has as many elements as tasks, because tasks may
        // already be emptied when the other argument is worked out.
        auto scanned = stable::detail::scan_folders(std::move(tasks), lumo::library::chunk_size(groups.size(), lumo::library::scan_threads()));
        if (!scanned) {
            state.SkipWithError(scanned.error().message().c_str());
            break;
        }
        benchmark::DoNotOptimize(scanned);
    }
    state.counters["threads"] = lumo::library::scan_threads();
}
BENCHMARK(BM_ScanFolders10000Sets)->Unit(benchmark::kMillisecond);

void BM_StableLoad10000Sets(benchmark::State& state) {
    const auto& made = installation();
    LoadLine line;
    // The logger now points at a local object, so the sink has to be reset before this function
    // returns. A failed load leaves the loop by break and still reaches that reset.
    lumo::log::set_sink(&line);
    std::size_t loaded = 0;
    for (auto _ : state) {
        auto library = stable::load_library(made.dir.path());
        if (!library) {
            state.SkipWithError(library.error().message().c_str());
            break;
        }
        loaded = library->sets.size();
        benchmark::DoNotOptimize(library);
    }
    lumo::log::set_sink(nullptr);
    state.counters["sets"] = static_cast<double>(loaded);
    fmt::print("log line of the last load: {}\n", line.line());
}
BENCHMARK(BM_StableLoad10000Sets)->Unit(benchmark::kMillisecond);

// The load beside its two parts that the load's own work does not change, in one run: the
// reader keeping every record (as lumo-inspect and the stored stars read osu!.db) and the
// folder scan. Five rounds; the least time of each. The goal is a load of at most 0.2 s.
void BM_StableLoadBesideItsParts(benchmark::State& state) {
    const auto& made = installation();
    const auto groups = stable::detail::group_folders(*stable::read_osu_db(made.osu_db));
    using Clock = std::chrono::steady_clock;
    auto ms_since = [](Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); };
    // Start values far above any real time, so the first round replaces them.
    double load_ms = 1e300, read_ms = 1e300, scan_ms = 1e300;
    for (auto _ : state) {
        for (int round = 0; round < 5; ++round) {
            auto start = Clock::now();
            auto library = stable::load_library(made.dir.path());
            // Taken before the result is checked or freed: library lives until the end of the
            // round, so its destruction is not counted in the load.
            load_ms = std::min(load_ms, ms_since(start));
            if (!library) return state.SkipWithError(library.error().message().c_str());
            start = Clock::now();
            auto db = stable::read_osu_db(made.osu_db);
            benchmark::DoNotOptimize(db);
            // Dropping the records before the clock is read puts the cost of freeing them into the
            // read time, unlike the load and the scan.
            db = {};
            read_ms = std::min(read_ms, ms_since(start));
            std::vector<stable::ScanTask> tasks;
            // Filled before the clock restarts, so copying the groups is not counted as scanning.
            for (const auto& group : groups) tasks.push_back({made.dir.path() / "Songs" / group.id, group});
            start = Clock::now();
            auto scanned = stable::detail::scan_folders(std::move(tasks), lumo::library::chunk_size(groups.size(), lumo::library::scan_threads()));
            benchmark::DoNotOptimize(scanned);
            scan_ms = std::min(scan_ms, ms_since(start));
        }
    }
    state.counters["load_ms"] = load_ms;
    // The goal is only shown beside the results; a slower load does not fail the run.
    state.counters["goal_ms"] = 200;
    state.counters["read_kept_ms"] = read_ms;
    state.counters["scan_ms"] = scan_ms;
    fmt::print("stable load of 10,000 sets: {:.1f} ms (goal 200); beside it, read keeping every record {:.1f} ms, folder scan {:.1f} ms\n",
               load_ms, read_ms, scan_ms);
}
// One iteration already holds all five rounds. The time the library reports covers all of them
// with their preparation, so the figures to compare are the counters.
BENCHMARK(BM_StableLoadBesideItsParts)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
