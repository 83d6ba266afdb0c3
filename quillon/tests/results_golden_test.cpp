// The results panel of whole maps through the GPU renderer off screen, 1280 × 720 with one
// sample per pixel, built-in skin, no cursor: each frame after the three seconds of 60 fps
// frames before it, the results armed as the renderer arms them (as `lumo-inspect frame --at T
// --set cursor=off` draws it).

#include "quillon/lib/image_file.hpp"
#include "quillon/scene/results_schedule.hpp"
#include "quillon/scene/scene.hpp"
#include "quillon/tests/game_support.hpp"
#include "quillon/tests/golden.hpp"
#include "quillon/tests/scene_render.hpp"
#include "tools/testing/fixtures.hpp"
#include "tools/testing/scoped_env.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace quillon::scene::results_golden_test {
namespace {

using quillon::testing::block_mean;
using quillon::testing::chocobo;
using quillon::testing::frame_atlas;
using quillon::testing::frame_h;
using quillon::testing::frame_w;
using quillon::testing::renatus;

constexpr double frame_ms = 1000.0 / 60.0;
const char* const long_map = "ppy-osu/osu.Game.Rulesets.Osu.Tests/Resources/Testing/Beatmaps/801165.osu";

// A background with light and dark halves and a grid, so that the blurred backdrop shows.
RgbaImage drawn_background() {
    RgbaImage image;
    image.width = 640;
    image.height = 360;
    image.rgba.resize(std::size_t{image.width} * image.height * 4);
    for (std::uint32_t y = 0; y < image.height; ++y) {
        for (std::uint32_t x = 0; x < image.width; ++x) {
            std::uint8_t* p = image.rgba.data() + (std::size_t{y} * image.width + x) * 4;
            const bool grid = x % 80 < 8 || y % 80 < 8;
            p[0] = grid ? 240 : x < 320 ? 200 : 40;
            p[1] = grid ? 240 : 90;
            p[2] = grid ? 240 : x < 320 ? 40 : 200;
            p[3] = 255;
        }
    }
    return image;
}

struct Frame {
    std::vector<std::uint8_t> pixels;
    FrameCounts counts;
    float gameplay_alpha = 0;
    float results_alpha = 0;
};

std::optional<Frame> results_frame(const GameModel& model, const TextureAtlas& atlas, double at) {
    const skin::Skin skin;
    Scene scene(model, frame_w, frame_h);
    scene.hud.switches.hit_error_meter = false;
    scene.hud.switches.aim_graph = false;
    scene.cursor_enabled = false;
    scene.background_loaded = atlas.region(AtlasKey::of(AtlasKeyKind::Background)) != nullptr;
    if (scene.background_loaded) scene.background_opacity = 0.7f;
    if (const auto schedule = results_schedule(model))
        scene.arm_results(schedule->at, schedule->fade_out_frames, schedule->fade_in_frames);
    DrawBatch batch;
    quillon::testing::draw_warmed(scene, model, atlas, skin, at, frame_ms, batch);
    auto pixels = quillon::testing::render_batch(atlas, batch, frame_w, frame_h);
    if (!pixels) return std::nullopt;
    return Frame{std::move(*pixels), scene.counts, scene.gameplay_alpha, scene.results_alpha};
}

// The map's background alone at full opacity, the gameplay hidden.
std::optional<std::vector<std::uint8_t>> background_frame(const GameModel& model, const TextureAtlas& atlas, double t) {
    const skin::Skin skin;
    Scene scene(model, frame_w, frame_h);
    scene.gameplay_hidden = true;
    scene.background_loaded = true;
    scene.background_opacity = 1.0f;
    scene.break_lighten = false;
    DrawBatch batch;
    Snapshot s = model.snapshot_at(t).value_or(Snapshot{});
    s.time = t;
    scene.draw(model, {atlas, skin}, s, batch);
    batch.end_segment();
    return quillon::testing::render_batch(atlas, batch, frame_w, frame_h);
}

class ResultsFrames : public ::testing::Test {
protected:
    void SetUp() override {
        auto probe = lumo::gpu::OffscreenSurface::open();
        if (!probe) GTEST_SKIP() << "no off-screen OpenGL ES: " << probe.error().message();
    }
    lumo::testing::ScopedEnv msaa_{"NO_MSAA", "1"};
    lumo::testing::ScopedEnv keys_{"NO_KEYS", std::nullopt};
};

TEST_F(ResultsFrames, RenatusGoldens) {
    const auto path = lumo::testing::fixture(renatus);
    LUMO_REQUIRE_FIXTURE(path);
    struct Case {
        const char* name;
        tarnwick::Mods mods;
        double t;
        bool background;
        float gameplay_alpha, results_alpha;
        results::ResultsCounts counts;
    };
    // The play still shown just before the schedule; the panel of the SS over the blurred
    // backdrop; with Hidden and Double Time: silver SS and two mod icons.
    const Case cases[] = {
        {"results-renatus-209700", 0, 209700, false, 1, 0, {}},
        {"results-renatus-212000", 0, 212000, true, 1, 1, {2, 3, 8, 6, 0, 0}},
        {"results-renatus-212000-hddt", 72, 212000, false, 1, 1, {1, 3, 8, 6, 2, 0}},
    };
    // One model per mod set: the pp of the play is the slow part of loading.
    std::map<tarnwick::Mods, GameModel> models;
    for (const Case& c : cases) {
        if (!models.contains(c.mods)) {
            auto loaded = GameModel::load(path, c.mods, false, true);
            ASSERT_TRUE(loaded) << loaded.error().message();
            models.emplace(c.mods, std::move(*loaded));
        }
        const GameModel* model = &models.at(c.mods);
        auto atlas = frame_atlas(c.background ? std::optional{drawn_background()} : std::nullopt);
        ASSERT_TRUE(atlas) << atlas.error().message();
        auto frame = results_frame(*model, *atlas, c.t);
        ASSERT_TRUE(frame) << c.name;
        EXPECT_EQ(frame->gameplay_alpha, c.gameplay_alpha) << c.name;
        EXPECT_EQ(frame->results_alpha, c.results_alpha) << c.name;
        EXPECT_EQ(frame->counts.results, c.counts) << c.name;
        // The right column's four boxes, with the map's strains plotted.
        EXPECT_EQ(frame->counts.graph_panels, c.results_alpha > 0 ? 4u : 0u) << c.name;
        EXPECT_TRUE(quillon::testing::matches_golden(c.name, frame->pixels, frame_w, frame_h));
    }
}

TEST_F(ResultsFrames, LongMapGolden) {
    const auto path = lumo::testing::fixture(long_map);
    LUMO_REQUIRE_FIXTURE(path);
    auto model = GameModel::load(path, 0, false, true);
    ASSERT_TRUE(model) << model.error().message();
    auto atlas = frame_atlas(std::nullopt);
    ASSERT_TRUE(atlas) << atlas.error().message();
    auto frame = results_frame(*model, *atlas, 333000);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->results_alpha, 1.0f);
    EXPECT_EQ(frame->counts.results.judgement_boxes, 6u);
    EXPECT_EQ(frame->counts.graph_panels, 4u);
    EXPECT_TRUE(quillon::testing::matches_golden("results-801165-333000", frame->pixels, frame_w, frame_h));
}

// Over the map's own image the panel's backdrop is that image blurred at half brightness: above
// the right column only the backdrop shows, and the footer band is #333333.
TEST_F(ResultsFrames, BackdropOfTheMapsOwnBackground) {
    const auto path = lumo::testing::fixture(chocobo);
    LUMO_REQUIRE_FIXTURE(path);
    auto model = GameModel::load(path, 0, false, false);
    ASSERT_TRUE(model) << model.error().message();
    auto background = load_image_file(path.parent_path() / "chocobo.png");
    ASSERT_TRUE(background) << background.error().message();
    auto atlas = frame_atlas(std::move(*background));
    ASSERT_TRUE(atlas) << atlas.error().message();
    const auto schedule = results_schedule(*model);
    ASSERT_TRUE(schedule);
    auto panel = results_frame(*model, *atlas, schedule->at + 2000);
    auto plain = background_frame(*model, *atlas, schedule->at - 1000);
    ASSERT_TRUE(panel && plain);
    EXPECT_EQ(panel->counts.results.backdrop, 2u);
    // The strip above the right column (59.5 units = 55.8 pixels down), clear of the left column.
    const double backdrop = block_mean(panel->pixels, 420, 4, 1276, 50);
    const double image = block_mean(*plain, 420, 4, 1276, 50);
    ASSERT_GT(image, 10.0);
    EXPECT_NEAR(backdrop / image, 0.5, 0.06) << "backdrop " << backdrop << ", image " << image;
    EXPECT_NEAR(block_mean(panel->pixels, 0, 676, frame_w, frame_h), 0x33, 1.5);
}

} // namespace
} // namespace quillon::scene::results_golden_test
