// Loading and playing the largest storyboard among the fixtures (glass beach – neon glow, ~18k
// V commands): parse + compile once per load, and one frame's evaluation of every sprite.

#include "tarnwick/storyboard/loading.hpp"
#include "tarnwick/storyboard/parser.hpp"
#include "tarnwick/storyboard/timeline.hpp"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace sb = tarnwick::storyboard;

const std::filesystem::path folder =
    std::filesystem::path(LUMO_FIXTURES_DIR) / "mezleca-osu-stuff/data/osu/Songs/2190181 glass beach - neon glow";

std::string read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

struct Scripts {
    std::string osu = read(folder / "glass beach - neon glow (Shiny Braixen) [insane].osu");
    std::string osb = read(folder / "glass beach - neon glow (Shiny Braixen).osb");
};

const Scripts& scripts() {
    static const Scripts s;
    return s;
}

void BM_ParseAndCompile(benchmark::State& state) {
    const auto& s = scripts();
    if (s.osb.empty()) return state.SkipWithError("fixture missing");
    std::uint64_t commands = 0;
    for (auto _ : state) {
        auto storyboard = sb::parse_pair(s.osu, s.osb, true);
        auto compiled = sb::compile_timelines(std::move(*storyboard));
        commands = compiled.total_commands;
        benchmark::DoNotOptimize(compiled.sprites.data());
    }
    state.counters["commands"] = static_cast<double>(commands);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * (s.osu.size() + s.osb.size())));
}
BENCHMARK(BM_ParseAndCompile)->Unit(benchmark::kMillisecond);

void BM_FrameStates(benchmark::State& state) {
    const auto& s = scripts();
    if (s.osb.empty()) return state.SkipWithError("fixture missing");
    const auto compiled = sb::compile_timelines(std::move(*sb::parse_pair(s.osu, s.osb, true)));
    // Walk the song's length frame by frame (60 per second) so every part of every list is met.
    const float frame = 1000.0f / 60.0f;
    float t = 0;
    std::size_t visible = 0;
    for (auto _ : state) {
        visible = 0;
        for (const auto& sprite : compiled.sprites) {
            const auto st = sprite.state_at(t);
            visible += st.has_value();
            benchmark::DoNotOptimize(st);
        }
        t += frame;
        if (t > compiled.storyboard_end) t = 0;
    }
    state.counters["sprites"] = static_cast<double>(compiled.sprites.size());
    state.counters["visible_last"] = static_cast<double>(visible);
}
BENCHMARK(BM_FrameStates)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
