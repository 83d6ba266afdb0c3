// Loading a skin folder (a real one of 150 files, and one of 5,000 files in 50 sub-folders made
// here) and the probes the drawers and the hitsound loader make of it every frame.

#include "quillon/skin/legacy.hpp"

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <stdlib.h>

#include <fstream>

namespace {

namespace skin = quillon::skin;
namespace fs = std::filesystem;

// Times loading a whole skin folder and then single lookups on a skin already loaded. The two load
// benchmarks share load(), which reads its folder afresh in each iteration. The lookup benchmarks
// hand a small lambda to probe(), which runs it against the one skin that loaded_real() builds on
// first use and keeps until exit. That skin gets made-up texture entries, so no atlas has to be
// built first. Benchmarks on the real folder are skipped when it is missing.
const fs::path julian = fs::path(LUMO_FIXTURES_DIR) / "Natic-osu/Skins/~Julian's-Custom-Skin~";

// 50 sub-folders of 100 empty files each, images and sounds by turns; removed at exit.
class LargeFolder {
public:
    LargeFolder() {
        // mkdtemp writes the final name over the X's, so it needs a mutable string. If it fails,
        // path_ stays empty, which load() reports as a missing folder and the destructor takes as
        // nothing to delete.
        std::string pattern = (fs::temp_directory_path() / "lumo-bench-skin-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) return;
        path_ = pattern;
        for (int d = 0; d < 50; ++d) {
            const auto folder = path_ / fmt::format("Folder{:02}", d);
            fs::create_directories(folder);
            for (int f = 0; f < 100; ++f) {
                // The temporary stream creates the file and closes it at once. Element-000.png is
                // followed by Element-001.wav, which makes 2,500 images and 2,500 sounds over all
                // folders.
                std::ofstream(folder / fmt::format("Element-{:03}.{}", f, f % 2 == 0 ? "png" : "wav"));
            }
        }
    }
    ~LargeFolder() {
        std::error_code ec;
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

void load(benchmark::State& state, const fs::path& folder) {
    if (folder.empty() || !fs::exists(folder)) {
        state.SkipWithError("folder missing");
        return;
    }
    std::size_t files = 0;
    for (auto _ : state) {
        auto loaded = skin::LegacySkin::load(folder);
        files = loaded->images().size() + loaded->sounds().size();
        benchmark::DoNotOptimize(loaded);
    }
    state.counters["files"] = static_cast<double>(files);
}

void BM_LoadRealFolder(benchmark::State& state) { load(state, julian); }
BENCHMARK(BM_LoadRealFolder)->Unit(benchmark::kMillisecond);

void BM_LoadFiveThousandFiles(benchmark::State& state) {
    // The library may call this function several times while it settles on an iteration count; the
    // static keeps the 5,000 files from being made again each time.
    static const LargeFolder folder;
    load(state, folder.path());
}
BENCHMARK(BM_LoadFiveThousandFiles)->Unit(benchmark::kMillisecond);

skin::LegacySkin& loaded_real() {
    static skin::LegacySkin folder = [] {
        auto loaded = skin::LegacySkin::load(julian);
        skin::LegacySkin out = loaded ? std::move(*loaded) : skin::LegacySkin({}, {}, {}, {});
        std::vector<skin::AtlasSkinEntry> entries;
        std::uint32_t i = 0;
        // Each image key gets the next index, 0, 1, 2 and so on, with the same size of 64 by 64.
        for (const auto& [key, path] : out.images()) entries.push_back({key, {i++, 64, 64, 1.0f}});
        out.replace_textures(std::move(entries));
        return out;
    }();
    return folder;
}

template <class Probe>
void probe(benchmark::State& state, Probe run) {
    // This test must come before loaded_real(): its static is filled only once, and a failed load
    // would leave an empty skin there for later probes.
    if (!fs::exists(julian)) {
        state.SkipWithError("folder missing");
        return;
    }
    const auto& folder = loaded_real();
    benchmark::DoNotOptimize(run(folder));  // the first call may fill the mania table
    for (auto _ : state) benchmark::DoNotOptimize(run(folder));
}

void BM_Texture(benchmark::State& state) {
    probe(state, [](const skin::LegacySkin& f) { return f.texture("sliderb"); });
}
BENCHMARK(BM_Texture);

void BM_Sample(benchmark::State& state) {
    probe(state, [](const skin::LegacySkin& f) { return f.sample("Gameplay/normal-hitnormal"); });
}
BENCHMARK(BM_Sample);

void BM_HasImageFile(benchmark::State& state) {
    probe(state, [](const skin::LegacySkin& f) { return f.has_image_file("hitcircleoverlay"); });
}
BENCHMARK(BM_HasImageFile);

void BM_LookupColour(benchmark::State& state) {
    probe(state, [](const skin::LegacySkin& f) { return f.lookup(skin::lookup::CustomColour{"SliderBorder"}); });
}
BENCHMARK(BM_LookupColour);

void BM_LookupSetting(benchmark::State& state) {
    probe(state, [](const skin::LegacySkin& f) {
        return f.lookup(skin::lookup::Setting{skin::SkinSetting::HitCirclePrefix});
    });
}
BENCHMARK(BM_LookupSetting);

void BM_LookupMania(benchmark::State& state) {
    probe(state, [](const skin::LegacySkin& f) {
        return f.lookup(skin::lookup::Mania{3, 7, skin::ManiaLookupKind::ColumnWidth});
    });
}
BENCHMARK(BM_LookupMania);

} // namespace

BENCHMARK_MAIN();
