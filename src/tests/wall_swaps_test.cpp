// Hot swaps of skin, hitsounds and upscaler on a loaded track, drawn on the recording surface
// (a 2 × 2 atlas until a swap uploads a real one).

#include "platform/gpu/recording_surface.hpp"
#include "quillon/hitsound/wav.hpp"
#include "quillon/lib/png_write.hpp"
#include "src/tests/wall_playback_support.hpp"

#include <gtest/gtest.h>

namespace lumo::wall {
namespace {

using testing::PlaybackRig;

std::string bg_map() { return testing::circles_map({{256, 1000}, {256, 20000}}, "", "0,0,\"bg.png\",0,0"); }

std::string click_wav() {
    std::vector<float> values(2 * 441, 0.25f);
    const auto bytes = quillon::hitsound::transcode_to_wav(values);
    return std::string(bytes.begin(), bytes.end());
}

struct SwapRig : PlaybackRig {
    explicit SwapRig(const std::string& map = bg_map(), bool drawn = true) : PlaybackRig(map) {
        if (!drawn) return;
        auto surface = quillon::SurfaceRenderer::create(16, 9, {std::vector<std::uint8_t>(16, 0), 2, 2},
                                                        std::make_unique<gpu::RecordingSurface>());
        app.surface = std::move(*surface);
        app.atlas.emplace();
        app.target_size = {1280, 720};
        app.scene.emplace(*app.model, 1280, 720);
    }
    bool atlas_uploaded() { return app.surface && app.surface->renderer().atlas_width() != 2; }
    std::vector<std::string> errors() {
        std::vector<std::string> out;
        for (const auto& e : events.events()) {
            if (const auto* error = std::get_if<Event::Error>(&e.value)) out.push_back(error->message);
        }
        return out;
    }
};

TEST(WallSwaps, TheSameSkinWithOtherColoursOnlyRecolours) {
    SwapRig t;
    t.app.handle_command(Command::SetSkin{std::nullopt, true});
    EXPECT_TRUE(t.app.last_load->force_colours);
    EXPECT_FALSE(t.atlas_uploaded());
    EXPECT_TRUE(t.errors().empty());
    EXPECT_FALSE(t.log.has(log::Level::Info, "谱面音效热切换: 0 采样(谱面层开)"));
}

TEST(WallSwaps, ASkinThatDoesNotLoadChangesNothing) {
    SwapRig t;
    // A skin.ini too large to read (sparse: it takes no disk).
    t.dir.write("bad-skin/skin.ini", "");
    std::filesystem::resize_file(t.dir.path / "bad-skin/skin.ini", 17u << 20);
    t.app.handle_command(Command::SetSkin{(t.dir.path / "bad-skin").string(), true});
    const auto errors = t.errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].starts_with("加载皮肤失败: ")) << errors[0];
    EXPECT_EQ(t.app.last_load->skin, std::nullopt);  // a later reload keeps the old skin too
    EXPECT_FALSE(t.app.last_load->force_colours);
    EXPECT_FALSE(t.app.loaded_skin->is_legacy());
    EXPECT_FALSE(t.atlas_uploaded());
}

TEST(WallSwaps, ABackgroundGoneWhileShownStopsTheSwapUnlessTheStoryboardDrawsIt) {
    const auto make_skin = [](const PlaybackRig& t) {
        t.dir.write("skin/skin.ini", "[General]\nName: other\n");
        return (t.dir.path / "skin").string();
    };
    {
        SwapRig t;  // bg.png was never there: the scene stands for one that showed it
        t.app.scene->background_loaded = true;
        t.app.handle_command(Command::SetSkin{make_skin(t), false});
        EXPECT_EQ(t.errors(), (std::vector<std::string>{"皮肤热切换中止:背景图重新解码失败"}));
        EXPECT_EQ(t.app.last_load->skin, std::nullopt);
        EXPECT_FALSE(t.app.loaded_skin->is_legacy());
        EXPECT_FALSE(t.atlas_uploaded());
    }
    {
        SwapRig t;
        t.app.scene->background_loaded = false;
        t.app.scene->storyboard_owns_background = true;
        const auto folder = make_skin(t);
        t.app.handle_command(Command::SetSkin{folder, false});
        EXPECT_TRUE(t.errors().empty());
        EXPECT_EQ(t.app.last_load->skin, folder);
        EXPECT_TRUE(t.app.loaded_skin->is_legacy());
        EXPECT_FALSE(t.app.scene->builtin_skin);
        EXPECT_TRUE(t.atlas_uploaded());
    }
}

TEST(WallSwaps, ASkinSwapWhileAWorkerHoldsTheModelKeepsItsColours) {
    SwapRig t;
    const auto held = t.app.model;  // as a back-fill worker would
    const auto colours_before = t.app.model->objects.front().colour;
    t.dir.write("skin/skin.ini", "[General]\nName: other\n[Colours]\nCombo1: 10,200,30\n");
    t.app.handle_command(Command::SetSkin{(t.dir.path / "skin").string(), true});
    EXPECT_TRUE(t.errors().empty());
    EXPECT_TRUE(t.atlas_uploaded());
    EXPECT_TRUE(t.app.loaded_skin->is_legacy());
    EXPECT_EQ(t.app.model->objects.front().colour, colours_before);
}

TEST(WallSwaps, BeatmapSamplesOffAndOnAgainReadNoFile) {
    // Custom sample index 1: the set's own samples come before the skin's.
    std::string map = bg_map();
    map.replace(map.find("0,500,4,1,0,100"), 15, "0,500,4,1,1,100");
    SwapRig t(map, false);
    t.dir.write("set/normal-hitnormal.wav", click_wav());
    // Loaded again so that the set's sample is found by the load (the first load cached its absence).
    t.app.sample_cache.clear();
    LoadCommand c;
    c.path = t.map_file.string();
    t.app.handle_command(Command{c});
    ASSERT_FALSE(t.app.sample_sounds.empty());
    t.app.handle_command(Command::SetBeatmapHitsounds{false});
    EXPECT_FALSE(t.app.beatmap_hitsounds);
    const auto decoded = t.app.sample_sounds.size();
    std::filesystem::remove(t.dir.path / "set/normal-hitnormal.wav");
    t.app.handle_command(Command::SetBeatmapHitsounds{true});
    EXPECT_EQ(t.app.sample_sounds.size(), decoded);
    const auto key = sample_key_of(t.app.hitsound_events.front());
    ASSERT_TRUE(t.app.sample_sounds.contains(key));
    // The set's own click (0.25 throughout), from the cache, not the skin's sample.
    const auto& pcm = *t.app.sample_sounds.at(key);
    EXPECT_EQ(pcm.size(), 2u * 441);
    EXPECT_NEAR(pcm[pcm.size() / 2], 0.25f, 1e-3);
    EXPECT_TRUE(t.log.has(log::Level::Info, "谱面音效热切换: " + std::to_string(decoded) + " 采样(谱面层开)"));
    EXPECT_TRUE(t.log.has(log::Level::Info, "谱面音效热切换: " + std::to_string(decoded) + " 采样(谱面层关)"));
}

TEST(WallSwaps, TheUpscalerDoesNoAtlasWorkWithoutDrawingOrBackground) {
    {
        SwapRig t(bg_map(), false);
        t.app.handle_command(Command::SetUpscale{"anime4k-a", "vl"});
        EXPECT_EQ(t.app.upscale_mode, quillon::UpscaleMode::anime4k(quillon::Anime4kPreset::A, quillon::Anime4kSize::Vl));
        EXPECT_EQ(t.app.last_load->upscale, "anime4k-a-vl");
        EXPECT_EQ(t.app.last_load->upscale_quality, "vl");
    }
    {
        SwapRig t;  // drawn, but bg.png is missing
        t.app.handle_command(Command::SetUpscale{"anime4k-a", "m"});
        EXPECT_EQ(t.app.upscale_mode, quillon::UpscaleMode::anime4k(quillon::Anime4kPreset::A, quillon::Anime4kSize::M));
        EXPECT_EQ(t.app.last_load->upscale, "anime4k-a");
        EXPECT_FALSE(t.atlas_uploaded());
        for (const auto& r : t.log.records()) EXPECT_EQ(r.message.find("超分热换"), std::string::npos) << r.message;
    }
}

// With an upscaler on and a background smaller than the screen, every road that builds the
// atlas anew enlarges it first: a skin change, and a change of the upscaler itself.
TEST(WallSwaps, EveryAtlasRebuildEnlargesASmallBackground) {
    struct Call {
        std::uint32_t from_width, from_height, width, height;
        quillon::UpscaleMode mode;
    };
    for (const bool skin_swap : {true, false}) {
        SCOPED_TRACE(skin_swap ? "skin swap" : "upscaler swap");
        SwapRig t;
        const std::vector<std::uint8_t> pixels(64 * 36 * 4, 200);
        ASSERT_TRUE(quillon::write_png(t.dir.path / "set" / "bg.png", pixels, 64, 36).has_value());
        t.app.upscale_mode = quillon::UpscaleMode{quillon::UpscaleMode::Kind::Fsr1};
        std::vector<Call> calls;
        t.app.platform.upscale_image = [&calls](gpu::Device&, quillon::RgbaImage image, quillon::UpscaleMode mode,
                                                std::uint32_t width, std::uint32_t height) {
            calls.push_back({image.width, image.height, width, height, mode});
            return quillon::RgbaImage{std::vector<std::uint8_t>(std::size_t{width} * height * 4, 90), width, height};
        };
        if (skin_swap) {
            t.dir.write("skin/skin.ini", "[General]\nName: other\n");
            t.app.handle_command(Command::SetSkin{(t.dir.path / "skin").string(), false});
        } else {
            t.app.handle_command(Command::SetUpscale{"anime4k-a", "m"});
        }
        EXPECT_TRUE(t.errors().empty());
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].from_width, 64u);
        EXPECT_EQ(calls[0].from_height, 36u);
        EXPECT_EQ(calls[0].width, 1280u);
        EXPECT_EQ(calls[0].height, 720u);
        EXPECT_EQ(calls[0].mode, skin_swap ? quillon::UpscaleMode{quillon::UpscaleMode::Kind::Fsr1}
                                           : quillon::UpscaleMode::anime4k(quillon::Anime4kPreset::A, quillon::Anime4kSize::M));
        EXPECT_TRUE(t.atlas_uploaded());
    }
    // Off: the skin swap builds the atlas around the background as it is.
    SwapRig off;
    const std::vector<std::uint8_t> pixels(64 * 36 * 4, 200);
    ASSERT_TRUE(quillon::write_png(off.dir.path / "set" / "bg.png", pixels, 64, 36).has_value());
    bool called = false;
    off.app.platform.upscale_image = [&called](gpu::Device&, quillon::RgbaImage image, quillon::UpscaleMode, std::uint32_t,
                                               std::uint32_t) {
        called = true;
        return image;
    };
    off.dir.write("skin/skin.ini", "[General]\nName: other\n");
    off.app.handle_command(Command::SetSkin{(off.dir.path / "skin").string(), false});
    EXPECT_FALSE(called);
    EXPECT_TRUE(off.atlas_uploaded());
}

} // namespace
} // namespace lumo::wall
