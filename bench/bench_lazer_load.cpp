// The osu!lazer library load over a synthetic client.realm of 10,000 sets with three osu!
// difficulties each (metadata, difficulty, ruleset, user, file usage and file rows) and a
// files/ store holding their .osu files, made once in a temporary folder. The goal is a load
// under 1 s; the load's own stage lines are printed after the run.

#include "dornlet/group.hpp"
#include "platform/sys/log.hpp"
#include "src/lazer/library_load.hpp"
#include "src/lazer/store.hpp"
#include "src/tests/lazer_library_fake.hpp"
#include "tools/testing/scoped_env.hpp"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <chrono>
#include <fstream>
#include <mutex>

namespace {

namespace fs = std::filesystem;
using lumo::testing::FakeLazer;

constexpr std::size_t sets = 10'000;

// Keeps the last run's lines of the load, to print them once.
class StageLines : public lumo::log::Sink {
public:
    bool enabled(lumo::log::Level, std::string_view target) const override { return target == "lumo::lazer"; }
    void write(lumo::log::Level, std::string_view, std::string_view message) override {
        std::lock_guard guard(lock_);
        if (message.starts_with("解析 realm")) lines_.clear();
        lines_.emplace_back(message);
    }
    std::vector<std::string> lines() {
        std::lock_guard guard(lock_);
        return lines_;
    }

private:
    std::mutex lock_;
    std::vector<std::string> lines_;
};

struct Library {
    Library() {
        FakeLazer f;
        for (std::size_t s = 0; s < sets; ++s) {
            const auto meta = f.metadata(fmt::format("Artist {}", s), fmt::format("Title {}", s), "", "mapper");
            std::vector<std::uint64_t> usages, beatmaps;
            for (std::size_t d = 0; d < 3; ++d) {
                const std::string hash = fmt::format("{:064x}", s * 3 + d);
                usages.push_back(f.usage(fmt::format("diff {}.osu", d), hash));
                const auto difficulty = f.difficulty(9.0f, 4.0f, 8.0f, 5.0f);
                beatmaps.push_back(f.beatmap({hash, 0, fmt::format("Diff {}", d), "md5" + hash, meta, difficulty,
                                              static_cast<std::int64_t>(s * 3 + d)}));
                const fs::path file = dir.path() / "files" / *lumo::lazer::store_path(hash);
                fs::create_directories(file.parent_path());
                std::ofstream(file, std::ios::binary) << "osu file format v14\n";
            }
            f.set(static_cast<std::int64_t>(s + 1), usages, beatmaps);
        }
        const auto bytes = f.bytes();
        realm = dir.path() / "client.realm";
        std::ofstream(realm, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        megabytes = static_cast<double>(bytes.size()) / (1 << 20);
    }

    lumo::testing::TempDir dir;
    fs::path realm;
    double megabytes = 0;
};

Library& library() {
    static Library made;
    return made;
}

void BM_LazerLoad10000Sets(benchmark::State& state) {
    const auto& made = library();
    StageLines lines;
    lumo::log::set_sink(&lines);
    std::size_t loaded = 0;
    for (auto _ : state) {
        auto result = lumo::lazer::load_library(made.realm);
        if (!result) {
            state.SkipWithError(result.error().message().c_str());
            break;
        }
        loaded = result->sets.size();
        benchmark::DoNotOptimize(result);
    }
    lumo::log::set_sink(nullptr);
    state.counters["sets"] = static_cast<double>(loaded);
    state.counters["realm_MB"] = made.megabytes;
    fmt::print("stage lines of the last load:\n");
    for (const auto& line : lines.lines()) fmt::print("  {}\n", line);
}
BENCHMARK(BM_LazerLoad10000Sets)->Unit(benchmark::kMillisecond);

// Every row of every table of the same file read whole, as rows of named values: what a load
// that reads all it could costs before it looks at a row.
std::size_t read_every_row(const fs::path& realm) {
    auto group = dornlet::realm::into_group(std::move(*dornlet::realm::open(realm)));
    std::size_t rows = 0;
    for (std::uint64_t n = 0; n < group->table_names.size(); ++n) rows += group->get_table(n)->get_rows()->size();
    return rows;
}

// The load beside that read, five rounds in one run, the least time of each. The goal is a load
// of at most 0.3 s.
void BM_LazerLoadBesideEveryRow(benchmark::State& state) {
    const auto& made = library();
    using Clock = std::chrono::steady_clock;
    auto ms_since = [](Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); };
    double load_ms = 1e300, rows_ms = 1e300;
    for (auto _ : state) {
        for (int round = 0; round < 5; ++round) {
            auto start = Clock::now();
            auto result = lumo::lazer::load_library(made.realm);
            load_ms = std::min(load_ms, ms_since(start));
            if (!result) return state.SkipWithError(result.error().message().c_str());
            start = Clock::now();
            benchmark::DoNotOptimize(read_every_row(made.realm));
            rows_ms = std::min(rows_ms, ms_since(start));
        }
    }
    state.counters["load_ms"] = load_ms;
    state.counters["goal_ms"] = 300;
    state.counters["every_row_ms"] = rows_ms;
    state.counters["load_over_every_row"] = load_ms / rows_ms;
    fmt::print("lazer load of 10,000 sets: {:.1f} ms (goal 300); beside it, every row of every table read whole {:.1f} ms\n",
               load_ms, rows_ms);
}
BENCHMARK(BM_LazerLoadBesideEveryRow)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
