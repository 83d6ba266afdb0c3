// Building the game model of a 5-minute map (801165.osu) and of the 6503-object marathon, with
// and without performance points, and the per-frame snapshot lookup. Prints the model's memory.

#include "quillon/game/game_model.hpp"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Reads whole map texts from the fixtures folder and times building models from the text in
// memory, so disk reads stay out of the figures. The four build benchmarks share one helper and
// differ only in the map and the performance points flag. The lookup benchmark builds its model
// once, before its loop, and then steps a clock through the play. A file that cannot be opened
// gives an empty string here, so a missing fixture shows up only in what the model build makes of
// it.
std::string read(const std::string& relative) {
    std::ifstream in(std::string(LUMO_FIXTURES_DIR) + "/" + relative, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The static is filled on the first call and kept, so repeated runs of a benchmark do not read the
// file again.
const std::string& short_map() {
    static const std::string text = read("ppy-osu/osu.Game.Rulesets.Osu.Tests/Resources/Testing/Beatmaps/801165.osu");
    return text;
}

const std::string& marathon() {
    static const std::string text =
        read("ppy-osu/osu.Game.Tests/Resources/Within Temptation - The Unforgiving (Armin) [Marathon].osu");
    return text;
}

template <class T>
std::size_t bytes_of(const std::vector<T>& v) {
    // Counts capacity, not size: 100 elements of 16 bytes in a vector with room for 128 count as
    // 2,048 bytes. Memory owned by the elements themselves must be added by the caller.
    return v.capacity() * sizeof(T);
}

// What the model holds on the heap, roughly: its lists and the lists inside them.
std::size_t model_bytes(const quillon::GameModel& m) {
    // The headers of the model's own vectors are inside this sizeof, so the lines below add only
    // their buffers.
    std::size_t n = sizeof(m);
    n += bytes_of(m.score_timeline) + bytes_of(m.hit_errors) + bytes_of(m.objects) + bytes_of(m.judgement_marks);
    for (const auto& o : m.objects) n += bytes_of(o.path_points) + bytes_of(o.parts);
    n += bytes_of(m.snapshots);
    // The headers of these inner lists were already counted as part of the snapshots buffer; only
    // their own buffers are added here.
    for (const auto& s : m.snapshots) n += bytes_of(s.sliders) + bytes_of(s.spinners);
    n += bytes_of(m.health.checkpoints) + bytes_of(m.health.breaks) + bytes_of(m.key_press_counts);
    n += bytes_of(m.judgement_records) + bytes_of(m.miss_times) + bytes_of(m.pp_timeline);
    n += bytes_of(m.aim_curve) + bytes_of(m.speed_curve) + bytes_of(m.reading_curve);
    n += bytes_of(m.sample_points) + bytes_of(m.hit_samples);
    return n;
}

void build(benchmark::State& state, const std::string& text, bool with_pp) {
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto model = quillon::GameModel::build(text, 0, false, with_pp);
        if (!model) {
            state.SkipWithError(model.error().message().c_str());
            return;
        }
        // The model lives for one iteration, so it is measured here, inside the timed loop. The
        // walk and the model's destruction both count towards the iteration time.
        bytes = model_bytes(*model);
        benchmark::DoNotOptimize(model);
    }
    state.counters["model_MiB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
}

void BM_Build801165(benchmark::State& state) { build(state, short_map(), false); }
void BM_Build801165WithPp(benchmark::State& state) { build(state, short_map(), true); }
void BM_BuildMarathon(benchmark::State& state) { build(state, marathon(), false); }
void BM_BuildMarathonWithPp(benchmark::State& state) { build(state, marathon(), true); }
BENCHMARK(BM_Build801165)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Build801165WithPp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildMarathon)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildMarathonWithPp)->Unit(benchmark::kMillisecond);

// One lookup per drawn frame at 60 Hz, walking through the whole play.
void BM_SnapshotAt(benchmark::State& state) {
    const auto model = quillon::GameModel::build(marathon(), 0, false, false);
    // The empty check must come before back() below, which is undefined on an empty vector.
    if (!model || model->snapshots.empty()) {
        state.SkipWithError("marathon fixture missing or unreadable");
        return;
    }
    const double end = model->snapshots.back().time;
    double t = 0.0;
    for (auto _ : state) {
        auto snapshot = model->snapshot_at(t);
        benchmark::DoNotOptimize(snapshot);
        // One frame is about 16.67 ms, so a play of 300,000 ms takes about 18,000 lookups before
        // the clock wraps to 0.
        t += 1000.0 / 60.0;
        if (t > end) t = 0.0;
    }
}
BENCHMARK(BM_SnapshotAt)->Unit(benchmark::kNanosecond);

} // namespace

BENCHMARK_MAIN();
