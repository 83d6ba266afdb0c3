// The storyboard in the render state, on the hand-stepped platform with the recording GPU: what a
// load reads of the set's scripts, its sounds and images, the scene flags it sets, and how the
// redraw and the handler drive the layer.

#include "platform/gpu/recording_surface.hpp"
#include "quillon/hitsound/wav.hpp"
#include "quillon/lib/png_write.hpp"
#include "src/tests/wall_playback_support.hpp"
#include "src/wall/storyboard_sounds.hpp"
#include "tools/testing/fixtures.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace lumo::wall {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;
using Kind = window::WindowEvent::Kind;

std::string wav(std::size_t frames) {
    const auto bytes = quillon::hitsound::transcode_to_wav(std::vector<float>(2 * frames, 0.25f));
    return std::string(bytes.begin(), bytes.end());
}

std::string png(std::uint32_t w, std::uint32_t h, const ScratchDir& dir) {
    const fs::path file = dir.path / "made.png";
    std::vector<std::uint8_t> pixels(std::size_t{w} * h * 4, 200);
    EXPECT_TRUE(quillon::write_png(file, pixels, w, h).has_value());
    return lumo::testing::read_file(file);
}

// A set whose background is `bg.png`, with the given storyboard lines in its .osu.
std::string map_with(const std::string& storyboard) {
    return testing::circles_map({{256, 1000}, {256, 3000}}, "", "0,0,\"bg.png\",0,0\n" + storyboard);
}

// The background drawn by the storyboard, an Overlay sprite, and sounds: two found (one through
// another case and backslashes), one missing, one outside the set, two at the same start.
const std::string full_storyboard =
    "Sprite,Background,Centre,\"bg.png\",320,240\n F,0,0,4000,1\n"
    "Sprite,Overlay,Centre,\"sb/dot.png\",320,240\n F,0,0,4000,1\n"
    "Sample,2000,0,\"sb/b.wav\",50\n"
    "Sample,1000,0,\"SB\\A.WAV\",100\n"
    "Sample,1000,0,\"missing.wav\",100\n"
    "Sample,500,0,\"../outside.wav\",100\n"
    "Sample,1000.9,0,\"sb/b.wav\",70\n";

const std::string plain_storyboard = "Sprite,Foreground,Centre,\"sb/dot.png\",320,240\n F,0,0,4000,1\n";

// A loaded app drawing on the recording surface at 640 × 360: the load reuses the renderer it
// finds at that size, so no window system is needed.
struct StoryboardRig : testing::AppFixture {
    StoryboardRig() {
        open_window();
        app.window_width = 640;
        app.window_height = 360;
        auto surface = quillon::SurfaceRenderer::create(640, 360, {std::vector<std::uint8_t>(16, 0), 2, 2},
                                                        std::make_unique<gpu::RecordingSurface>());
        EXPECT_TRUE(surface.has_value());
        app.surface = std::move(*surface);
        app.ffmpeg_path = "/opt/made-up/ffmpeg";
        dir.write("set/bg.png", png(64, 36, dir));
        dir.write("set/sb/dot.png", png(8, 8, dir));
        dir.write("set/sb/a.wav", wav(441));
        dir.write("set/sb/b.wav", wav(882));
        dir.write("outside.wav", wav(441));
    }
    void load(const std::string& map, bool storyboard = true, std::optional<std::vector<VFile>> manifest = {}) {
        const fs::path file = dir.write("set/map.osu", map);
        LoadCommand c;
        c.path = file.string();
        c.storyboard = storyboard;
        c.upscale = "off";
        c.manifest = std::move(manifest);
        app.handle_command(Command{c});
    }
    bool has_region(quillon::AtlasKeyKind kind) const {
        return app.atlas && app.atlas->region(quillon::AtlasKey::of(kind)) != nullptr;
    }

    ScratchDir dir;
    testing::CapturingSink log;
};

TEST(WallStoryboard, TheLoadSetsTheSceneFlagsAndRegionsFromTheStoryboard) {
    struct Case {
        const char* name;
        std::string storyboard;
        bool on;
        const char* state_line;
        bool layer, owns_background, overlay, background;
    };
    const Case cases[] = {
        {"full", full_storyboard, true, "[load] storyboard: active", true, true, true, false},
        {"plain", plain_storyboard, true, "[load] storyboard: active", true, false, false, true},
        {"switched off", full_storyboard, false, "[load] storyboard: 关闭(跳过解析)", false, false, false, true},
        {"none in the set", "", true, "[load] storyboard: none", false, false, false, true},
    };
    StoryboardRig t;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        t.load(map_with(c.storyboard), c.on);
        ASSERT_TRUE(t.app.scene.has_value());
        EXPECT_TRUE(t.log.has(log::Level::Info, c.state_line));
        EXPECT_EQ(t.app.storyboard_layer.has_value(), c.layer);
        const auto& scene = *t.app.scene;
        EXPECT_EQ(scene.storyboard_present, c.layer ? std::optional<float>(0.3f) : std::nullopt);
        EXPECT_EQ(scene.storyboard_owns_background, c.owns_background);
        EXPECT_EQ(scene.storyboard_overlay, c.overlay);
        EXPECT_EQ(scene.background_loaded, c.background);
        EXPECT_EQ(t.has_region(quillon::AtlasKeyKind::Storyboard), c.layer);
        EXPECT_EQ(t.has_region(quillon::AtlasKeyKind::StoryboardForeground), c.overlay);
        EXPECT_EQ(t.log.has(log::Level::Info, "[load] 背景: 故事板接管,跳过加载"), c.owns_background);
        EXPECT_TRUE(t.log.has(log::Level::Info, "[load] 复用渲染设备,只换图集"));
        if (c.layer) {
            const auto& layer = *t.app.storyboard_layer;
            EXPECT_FLOAT_EQ(layer.dim, 0.3f);
            EXPECT_EQ(layer.video().ffmpeg_path, fs::path("/opt/made-up/ffmpeg"));
            EXPECT_TRUE(layer.video().video_enabled);
            EXPECT_EQ(layer.slot_width(), 640u);
            EXPECT_EQ(layer.slot_height(), 360u);
        }
        t.log.clear();
    }
}

TEST(WallStoryboard, SoundsAreTheSetsOwnFilesInStartOrder) {
    StoryboardRig t;
    t.load(map_with(full_storyboard));
    // 1000 and 1000.9 share the millisecond and keep their script order; the missing file and
    // the one outside the set are left out.
    const auto& sounds = t.app.storyboard_sounds;
    ASSERT_EQ(sounds.size(), 3u);
    EXPECT_EQ(sounds[0].start_ms, 1000.0f);
    EXPECT_EQ(sounds[0].volume, 100.0f);
    EXPECT_EQ(sounds[1].start_ms, 1000.9f);
    EXPECT_EQ(sounds[1].volume, 70.0f);
    EXPECT_EQ(sounds[2].start_ms, 2000.0f);
    EXPECT_EQ(sounds[0].sound->size(), 2u * 441);
    EXPECT_EQ(sounds[2].sound->size(), 2u * 882);
    EXPECT_EQ(sounds[1].sound, sounds[2].sound);  // one file, decoded once
    EXPECT_TRUE(t.log.has(log::Level::Info, "[load] SB 采样: 3 条"));

    // Loaded without a storyboard, the next track's list replaces this one.
    t.load(map_with(plain_storyboard), false);
    EXPECT_TRUE(t.app.storyboard_sounds.empty());
}

TEST(WallStoryboard, SoundStartsSortWholeMillisecondsWithNanFirstAndHugeValuesInPlace) {
    ScratchDir dir;
    dir.write("a.wav", wav(10));
    const MapSource source = FolderSource{dir.write("map.osu", "")};
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<tarnwick::storyboard::StoryboardSample> samples{
        {"a.wav", 5.7f, 0, 1}, {"a.wav", inf, 0, 2}, {"a.wav", 5.2f, 0, 3}, {"a.wav", nan, 0, 4},
        {"a.wav", -inf, 0, 5}, {"a.wav", -0.5f, 0, 6}, {"a.wav", 1e30f, 0, 7}};
    const auto sounds = decode_storyboard_sounds(samples, source);
    std::vector<float> order;
    for (const auto& s : sounds) order.push_back(s.volume);
    // -inf, then NaN, -0.5 and by-zero 0 in script order, 5.7 and 5.2 as 5, then the huge ones.
    EXPECT_EQ(order, (std::vector<float>{5, 4, 6, 1, 3, 2, 7}));
}

TEST(WallStoryboard, AListSetReadsItsSharedScriptAndImagesThroughTheManifest) {
    StoryboardRig t;
    const auto osu = t.dir.write("store/11", map_with(""));
    const auto osb = t.dir.write("store/22", "[Events]\n" + plain_storyboard + "Sample,100,0,\"sb\\a.wav\",80\n");
    const std::vector<VFile> manifest{{"map.osu", osu.string()},
                                      {"Set.OSB", osb.string()},
                                      {"sb/dot.png", (t.dir.path / "set/sb/dot.png").string()},
                                      {"sb/a.wav", (t.dir.path / "set/sb/a.wav").string()},
                                      {"bg.png", (t.dir.path / "set/bg.png").string()}};
    t.load(map_with(""), true, manifest);
    ASSERT_TRUE(t.app.storyboard_layer.has_value());
    EXPECT_TRUE(t.log.has(log::Level::Info, "[load] storyboard: active(含共享 .osb,零拷贝)"));
    EXPECT_TRUE(t.log.has(log::Level::Info, "[load] SB 采样: 1 条"));
    // The sprite's image came through the list before the first redraw.
    EXPECT_NE(t.app.storyboard_layer->renderer().find("sb/dot.png"), nullptr);
    EXPECT_TRUE(t.app.scene->background_loaded);

    // The beatmap's own script alone is "active".
    t.log.clear();
    const std::vector<VFile> own{{"map.osu", t.dir.write("store/33", map_with(plain_storyboard)).string()},
                                 {"sb/dot.png", (t.dir.path / "set/sb/dot.png").string()}};
    t.load(map_with(plain_storyboard), true, own);
    EXPECT_TRUE(t.log.has(log::Level::Info, "[load] storyboard: active"));
}

TEST(WallStoryboard, RedrawAndCommandsDriveTheLayer) {
    StoryboardRig t;
    t.load(map_with(plain_storyboard));
    ASSERT_TRUE(t.app.storyboard_layer.has_value());
    auto& layer = *t.app.storyboard_layer;

    t.app.handle_command(Command{Command::SetBgOpacity{0.8f}});
    EXPECT_FLOAT_EQ(layer.dim, 0.8f);
    t.app.handle_command(Command{Command::SetVideo{false}});
    EXPECT_FALSE(layer.video().video_enabled);

    // The redraw dims by the background brightness at the clock and draws both lists.
    t.app.handle_command(Command{Command::Seek{500}});
    t.app.handle_event(window::WindowEvent{Kind::RedrawRequested, 1, 0, 0});
    EXPECT_FLOAT_EQ(layer.dim, 0.8f);
    EXPECT_TRUE(layer.passing);
    EXPECT_EQ(layer.main_batches(), 1u);

    // An upscaler swap builds a new atlas: the storyboard keeps its region in it.
    t.app.handle_command(Command{Command::SetUpscale{"fsr", "m"}});
    const auto records = t.log.records();
    EXPECT_TRUE(std::ranges::any_of(records, [](const auto& r) { return r.message.starts_with("超分热换"); }));
    EXPECT_TRUE(t.has_region(quillon::AtlasKeyKind::Storyboard));
    t.app.handle_event(window::WindowEvent{Kind::RedrawRequested, 1, 0, 0});
    EXPECT_EQ(layer.main_batches(), 1u);

    // Dropping the render state drops the layer with it; the rebuild makes it again.
    t.app.handle_command(Command{Command::Unload{}});
    EXPECT_FALSE(t.app.storyboard_layer.has_value());
}

} // namespace
} // namespace lumo::wall
