// Storyboard preparation figures: the trigger events of nekodex's tutorial play resolved into
// every sprite of its storyboard, and prepare of glass beach – neon glow (parse, compile, store;
// its video-less scripts run no ffprobe).

#include "quillon/game/game_model.hpp"
#include "quillon/storyboard/trigger_events.hpp"
#include "sablemere/storyboard/loading.hpp"
#include "tarnwick/beatmap.hpp"
#include "tarnwick/storyboard/loading.hpp"
#include "tarnwick/storyboard/timeline.hpp"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

const fs::path fixtures = LUMO_FIXTURES_DIR;
const fs::path nekodex = fixtures / "Susul-1312-my-osu-gamefiles/Songs/1011011 nekodex - new beginnings/"
                                    "nekodex - new beginnings (pishifat) [tutorial].osu";
const fs::path neon = fixtures / "mezleca-osu-stuff/data/osu/Songs/2190181 glass beach - neon glow/"
                                 "glass beach - neon glow (Shiny Braixen) [insane].osu";

void BM_TriggerEventsAndResolveNekodex(benchmark::State& state) {
    auto model = quillon::GameModel::load(nekodex, 0, false, false);
    auto loaded = tarnwick::storyboard::read_folder_scripts(nekodex, true);
    if (!model || !loaded) {
        state.SkipWithError("nekodex fixture missing");
        return;
    }
    const auto compiled = tarnwick::storyboard::compile_timelines(loaded->storyboard);
    std::size_t events = 0;
    for (auto _ : state) {
        const auto list = quillon::storyboard::build_trigger_events(*model);
        auto sprites = compiled.sprites;
        tarnwick::storyboard::TriggerBudget budget;
        for (auto& sprite : sprites) tarnwick::storyboard::Storyboard::resolve_triggers(sprite, list, budget);
        events = list.size();
        benchmark::DoNotOptimize(sprites);
    }
    state.counters["events"] = static_cast<double>(events);
    state.counters["sprites"] = static_cast<double>(compiled.sprites.size());
}
BENCHMARK(BM_TriggerEventsAndResolveNekodex)->Unit(benchmark::kMillisecond);

void BM_PrepareNeonGlow(benchmark::State& state) {
    std::ifstream in(neon, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const auto beatmap = tarnwick::parse_beatmap(text.str());
    if (!beatmap) {
        state.SkipWithError("neon glow fixture missing");
        return;
    }
    const auto background = beatmap->background;
    std::size_t sprites = 0;
    for (auto _ : state) {
        auto prepared = sablemere::storyboard::load_from_folder(
            neon, background ? std::optional<std::string_view>(*background) : std::nullopt, std::nullopt);
        sprites = prepared ? prepared->timelines.sprites.size() : 0;
        benchmark::DoNotOptimize(prepared);
    }
    state.counters["sprites"] = static_cast<double>(sprites);
}
BENCHMARK(BM_PrepareNeonGlow)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
