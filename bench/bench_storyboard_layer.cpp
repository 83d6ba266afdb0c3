// Storyboard layer figures: the draw lists of both passes (the sprite step over every sprite, no
// GPU) for MEGALOVANIA ~Dual Mix~'s script (an 8 × 8 PNG is written per image name beside a
// copy of it) and glass beach – neon glow, each at its busiest time (goal below 3 ms of CPU a
// frame); a layer draw at 1280 × 720 on llvmpipe; the texture preload of both.

#include "platform/gpu/offscreen_surface.hpp"
#include "platform/gpu/recording_device.hpp"
#include "quillon/lib/build_atlas.hpp"
#include "quillon/lib/png_write.hpp"
#include "quillon/render/renderer.hpp"
#include "sablemere/storyboard/layer.hpp"
#include "sablemere/storyboard/loading.hpp"
#include "tarnwick/beatmap.hpp"

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using sablemere::storyboard::StoryboardLayer;

const fs::path fixtures = LUMO_FIXTURES_DIR;
const fs::path megalovania = fixtures / "Natic-osu/Songs/375201 toby fox + RichaadEB - MEGALOVANIA ~Dual Mix~/"
                                        "toby fox - MEGALOVANIA~Dual Mix~ (The_CJ).osb";
const fs::path neon = fixtures / "mezleca-osu-stuff/data/osu/Songs/2190181 glass beach - neon glow/"
                                 "glass beach - neon glow (Shiny Braixen) [insane].osu";

std::string read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::optional<sablemere::storyboard::PreparedStoryboard> prepare_neon() {
    const auto beatmap = tarnwick::parse_beatmap(read_text(neon));
    if (!beatmap) return std::nullopt;
    return sablemere::storyboard::load_from_folder(neon, beatmap->background, std::nullopt);
}

// A copy of the .osb in a temporary folder with an 8 × 8 image for every name it draws.
std::optional<sablemere::storyboard::PreparedStoryboard> prepare_megalovania(fs::path& folder) {
    const std::string text = read_text(megalovania);
    if (text.empty()) return std::nullopt;
    folder = fs::temp_directory_path() / fmt::format("lumo-bench-sb-{}", ::getpid());
    fs::create_directories(folder);
    std::ofstream(folder / "script.osb", std::ios::binary) << text;
    auto resolver = [](std::string_view) -> std::optional<fs::path> { return std::nullopt; };
    auto probe = sablemere::storyboard::load_from_provider("", text, std::nullopt, resolver, std::nullopt,
                                                           sablemere::render::TextureStore{});
    if (!probe) return std::nullopt;
    std::set<std::string> names;
    for (const auto& s : probe->timelines.sprites) {
        if (!s.loop_type) {
            names.insert(sablemere::render::storyboard_texture_name(s.name));
            continue;
        }
        for (std::uint32_t i = 0; i < std::min<std::uint32_t>(std::max<std::uint32_t>(s.frame_count, 1), 256); ++i)
            names.insert(sablemere::render::storyboard_texture_name(sablemere::render::animation_frame_name(s.name, i)));
    }
    const std::vector<std::uint8_t> px(8 * 8 * 4, 180);
    for (const auto& name : names) {
        if (!sablemere::render::safe_relative_name(name)) continue;
        const fs::path p = folder / name;
        fs::create_directories(p.parent_path());
        (void)quillon::write_png(p, px, 8, 8);
    }
    return sablemere::storyboard::load_from_provider("", text, std::nullopt, resolver, std::nullopt,
                                                     sablemere::render::TextureStore::from_folder(folder));
}

// The time (every 100 ms up to the storyboard's end) with the most visible sprites.
float busiest(const tarnwick::storyboard::CompiledStoryboard& sb, std::size_t& visible) {
    float best = 0;
    visible = 0;
    for (float t = 0; t <= sb.storyboard_end; t += 100) {
        std::size_t n = 0;
        for (const auto& s : sb.sprites) {
            auto state = s.state_at(t);
            if (state && state->alpha > 0.002f) ++n;
        }
        if (n > visible) {
            visible = n;
            best = t;
        }
    }
    return best;
}

void draw_lists(benchmark::State& state, std::optional<sablemere::storyboard::PreparedStoryboard> prepared) {
    if (!prepared) {
        state.SkipWithError("fixture missing");
        return;
    }
    std::size_t visible = 0;
    const float t = busiest(prepared->timelines, visible);
    lumo::gpu::RecordingDevice device;
    auto layer = StoryboardLayer::create(std::move(*prepared), device, 1280, 720);
    if (!layer) {
        state.SkipWithError("no layer");
        return;
    }
    layer->renderer().set_gpu_budget(sablemere::render::no_budget_limit);
    (void)layer->main_draws(t);  // loads and uploads once, as the first redraw would
    (void)layer->overlay_draws(t);
    std::size_t drawn = 0;
    for (auto _ : state) {
        auto main = layer->main_draws(t);
        auto overlay = layer->overlay_draws(t);
        drawn = main.size() + overlay.size();
        benchmark::DoNotOptimize(main);
        benchmark::DoNotOptimize(overlay);
    }
    state.counters["sprites"] = static_cast<double>(layer->timelines().sprites.size());
    state.counters["at_ms"] = t;
    state.counters["visible"] = static_cast<double>(visible);
    state.counters["drawn"] = static_cast<double>(drawn);
}

void BM_DrawListsMegalovania(benchmark::State& state) {
    fs::path folder;
    draw_lists(state, prepare_megalovania(folder));
    std::error_code ec;
    if (!folder.empty()) fs::remove_all(folder, ec);
}
BENCHMARK(BM_DrawListsMegalovania)->Unit(benchmark::kMillisecond);

void BM_DrawListsNeonGlow(benchmark::State& state) { draw_lists(state, prepare_neon()); }
BENCHMARK(BM_DrawListsNeonGlow)->Unit(benchmark::kMillisecond);

// One redraw of both passes into the atlas at 1280 × 720, finished by a one-texture readback.
void BM_LayerDrawNeonGlowLlvmpipe(benchmark::State& state) {
    auto prepared = prepare_neon();
    auto surface = lumo::gpu::OffscreenSurface::open();
    if (!prepared || !surface) {
        state.SkipWithError(!prepared ? "fixture missing" : "no off-screen OpenGL ES");
        return;
    }
    std::size_t visible = 0;
    const float t = busiest(prepared->timelines, visible);
    lumo::gpu::Device& device = (*surface)->device();
    quillon::NoSkinTextures no_skin;
    auto atlas = quillon::build_atlas(std::nullopt, false, 16.0f / 9, std::nullopt, no_skin, 8192,
                                      quillon::StoryboardSlots{1280, 720, prepared->has_overlay});
    auto gameplay = atlas ? quillon::Renderer::create(device, 1280, 720, quillon::AtlasImage(*atlas))
                          : lumo::Result<std::unique_ptr<quillon::Renderer>>(std::unexpected(atlas.error()));
    if (!gameplay) {
        state.SkipWithError("no renderer");
        return;
    }
    {
        auto layer = StoryboardLayer::create(std::move(*prepared), device, 1280, 720);
        if (!layer) {
            state.SkipWithError("no layer");
            return;
        }
        layer->draw(t, **gameplay, *atlas);
        auto dummy = device.create_texture({"finish", 1, 1});
        for (auto _ : state) {
            layer->draw(t, **gameplay, *atlas);
            // Reading any texture waits for the queued passes.
            benchmark::DoNotOptimize(device.read_pixels(*dummy));
        }
        state.counters["at_ms"] = t;
        state.counters["batches"] = static_cast<double>(layer->main_batches());
    }
    gameplay->reset();
}
BENCHMARK(BM_LayerDrawNeonGlowLlvmpipe)->Unit(benchmark::kMillisecond);

void BM_PreloadNeonGlow(benchmark::State& state) {
    auto surface = lumo::gpu::OffscreenSurface::open();
    if (!surface || !prepare_neon()) {
        state.SkipWithError("fixture or off-screen OpenGL ES missing");
        return;
    }
    std::size_t uploaded = 0;
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::optional<StoryboardLayer> layer;
        if (auto made = StoryboardLayer::create(*prepare_neon(), (*surface)->device(), 1280, 720)) layer.emplace(std::move(*made));
        state.ResumeTiming();
        if (!layer) break;
        uploaded = layer->renderer().preload_storyboard(layer->store(), layer->timelines().sprites, std::nullopt);
        bytes = layer->renderer().tex_bytes();
        state.PauseTiming();
        layer.reset();
        state.ResumeTiming();
    }
    state.counters["uploaded"] = static_cast<double>(uploaded);
    state.counters["tex_MiB"] = static_cast<double>(bytes) / (1 << 20);
}
BENCHMARK(BM_PreloadNeonGlow)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same over MEGALOVANIA's copy: many 8 × 8 files, where the decodes are cheap and handing
// them to other threads is what could cost.
void BM_PreloadMegalovania(benchmark::State& state) {
    auto surface = lumo::gpu::OffscreenSurface::open();
    if (!surface) {
        state.SkipWithError("no off-screen OpenGL ES");
        return;
    }
    fs::path folder;
    std::size_t uploaded = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::optional<StoryboardLayer> layer;
        if (auto prepared = prepare_megalovania(folder)) {
            if (auto made = StoryboardLayer::create(std::move(*prepared), (*surface)->device(), 1280, 720))
                layer.emplace(std::move(*made));
        }
        state.ResumeTiming();
        if (!layer) {
            state.SkipWithError("fixture missing");
            break;
        }
        uploaded = layer->renderer().preload_storyboard(layer->store(), layer->timelines().sprites, std::nullopt);
        state.PauseTiming();
        layer.reset();
        state.ResumeTiming();
    }
    state.counters["uploaded"] = static_cast<double>(uploaded);
    std::error_code ec;
    if (!folder.empty()) fs::remove_all(folder, ec);
}
BENCHMARK(BM_PreloadMegalovania)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
