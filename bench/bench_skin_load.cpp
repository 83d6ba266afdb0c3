// A skin load as a track load does it: the folder and its gameplay images, the atlas with them
// and with the built-in skin alone, a large .osk unpacked, and the per-frame animation step.

#include "quillon/lib/build_atlas.hpp"
#include "quillon/skin/animation.hpp"
#include "quillon/skin/archive.hpp"
#include "quillon/skin/skin.hpp"

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <stdlib.h>
#include <unistd.h>
#include <zip.h>

#include <cstdio>
#include <random>

namespace {

namespace skin = quillon::skin;
namespace fs = std::filesystem;

// Times the stages of a skin load apart: reading the folder and collecting its images, packing the
// atlas, unpacking an archive, and picking an animation frame. Both atlas benchmarks go through
// build(), which loads the skin once before its loop so that only the packing is timed. Skins come
// from load_quietly(), where no folder means the built-in skin. The archive is generated on first
// use and shared by later calls.
const fs::path julian = fs::path(LUMO_FIXTURES_DIR) / "Natic-osu/Skins/~Julian's-Custom-Skin~";

skin::Skin load_quietly(const std::optional<fs::path>& folder) {
    // The load line would flood the benchmark's output.
    std::fflush(stderr);
    // In glibc stderr is an assignable variable, so swapping it silences code that writes through
    // it; direct writes to descriptor 2 still get out. The swap holds for the whole process, not
    // just this thread.
    FILE* saved = stderr;
    stderr = std::fopen("/dev/null", "w");
    auto loaded = skin::load_skin(folder);
    // Closed before the old pointer is put back, since the other order would close the real
    // stderr.
    std::fclose(stderr);
    stderr = saved;
    return loaded ? std::move(*loaded) : skin::Skin();
}

void BM_LoadAndCollect(benchmark::State& state) {
    if (!fs::exists(julian)) {
        state.SkipWithError("fixture missing");
        return;
    }
    std::size_t images = 0;
    for (auto _ : state) {
        auto loaded = load_quietly(julian);
        images = loaded.collect_atlas_textures().size();
    }
    state.counters["images"] = static_cast<double>(images);
}
BENCHMARK(BM_LoadAndCollect)->Unit(benchmark::kMillisecond);

void build(benchmark::State& state, const std::optional<fs::path>& folder) {
    auto loaded = load_quietly(folder);
    std::uint32_t width = 0, height = 0;
    for (auto _ : state) {
        auto atlas = quillon::build_atlas(std::nullopt, false, 16.0f / 9.0f, std::nullopt, loaded, 8192, std::nullopt);
        // If no atlas was built, both sizes keep their last value, or 0 when none ever succeeded.
        if (atlas) width = atlas->width, height = atlas->height;
        benchmark::DoNotOptimize(atlas);
    }
    state.counters["width"] = width;
    state.counters["height"] = height;
}

void BM_BuildAtlasWithFolderSkin(benchmark::State& state) {
    if (!fs::exists(julian)) {
        state.SkipWithError("fixture missing");
        return;
    }
    build(state, julian);
}
BENCHMARK(BM_BuildAtlasWithFolderSkin)->Unit(benchmark::kMillisecond);

void BM_BuildAtlasWithBuiltInSkin(benchmark::State& state) { build(state, std::nullopt); }
BENCHMARK(BM_BuildAtlasWithBuiltInSkin)->Unit(benchmark::kMillisecond);

// 2,000 entries of 32 KiB of noise (stored: noise does not compress), 64 MiB in all.
class LargeArchive {
public:
    LargeArchive() {
        std::string pattern = (fs::temp_directory_path() / "lumo-bench-osk-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) return;
        dir_ = pattern;
        // The fixed seed gives the same bytes, and so the same archive, on every run.
        std::mt19937 random(7);
        data_.resize(std::size_t{2000} * 32 * 1024);
        for (auto& byte : data_) byte = static_cast<char>(random());
        int error = 0;
        zip_t* archive = zip_open((dir_ / "large.osk").c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        for (std::size_t i = 0; i < 2000; ++i) {
            // The source only points into data_, and the last argument 0 leaves the memory's
            // ownership here. data_ must therefore keep its size and stay alive until zip_close,
            // which is when the entries are read and written out.
            zip_source_t* source = zip_source_buffer(archive, data_.data() + i * 32 * 1024, 32 * 1024, 0);
            // Entries spread over 20 folders of 100: number 21 becomes folder1/element-21.png.
            const auto index = zip_file_add(archive, fmt::format("folder{}/element-{}.png", i % 20, i).c_str(), source, 0);
            zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
        }
        zip_close(archive);
        fs::create_directory(dir_ / "parent");
    }
    ~LargeArchive() {
        std::error_code ec;
        if (!dir_.empty()) fs::remove_all(dir_, ec);
    }
    fs::path archive() const { return dir_ / "large.osk"; }
    fs::path parent() const { return dir_ / "parent"; }

private:
    fs::path dir_;
    std::string data_;
};

void BM_OpenLargeArchive(benchmark::State& state) {
    static const LargeArchive large;
    for (auto _ : state) {
        auto opened = skin::open_skin_archive(large.archive(), large.parent());
        if (!opened) state.SkipWithError(opened.error().message().c_str());
        benchmark::DoNotOptimize(opened);
    }
}
BENCHMARK(BM_OpenLargeArchive)->Unit(benchmark::kMillisecond);

void BM_FrameAt(benchmark::State& state) {
    skin::AnimatedTexture animation;
    // Ten frames of 50 make a cycle of 500. The time starts at -1000 and moves by 3.7, so the
    // first 271 calls ask for a negative time and later ones stay on a frame for 13 or 14 calls.
    for (std::uint32_t i = 0; i < 10; ++i) animation.frames.push_back({i, 64, 64, 1.0f});
    animation.frame_duration = 50.0;
    animation.looping = true;
    double t = -1000.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(animation.frame_at(t));
        t += 3.7;
    }
}
BENCHMARK(BM_FrameAt);

} // namespace

BENCHMARK_MAIN();
