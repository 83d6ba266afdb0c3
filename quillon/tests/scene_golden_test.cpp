// Whole gameplay frames through the GPU renderer off screen, 1280 × 720 with one sample per
// pixel (as the controller runs the renderer), built-in skin: compared with goldens where the
// background is an image the test draws, and measured where a real map's own background is used.

#include "quillon/lib/image_file.hpp"
#include "quillon/scene/scene.hpp"
#include "quillon/tests/game_support.hpp"
#include "quillon/tests/golden.hpp"
#include "quillon/tests/scene_render.hpp"
#include "tools/testing/fixtures.hpp"
#include "tools/testing/scoped_env.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace quillon::scene::golden_test {
namespace {

using quillon::testing::block_mean;
using quillon::testing::chocobo;
using quillon::testing::frame_atlas;
using quillon::testing::frame_h;
using quillon::testing::frame_w;
using quillon::testing::renatus;

const char* const marathon = "ppy-osu/osu.Game.Tests/Resources/Within Temptation - The Unforgiving (Armin) [Marathon].osu";

// A background that shows brightness and placement: colour ramps across and down, a light grid
// every 40 pixels and a white disc in the middle.
RgbaImage drawn_background() {
    RgbaImage image;
    image.width = 640;
    image.height = 360;
    image.rgba.resize(std::size_t{image.width} * image.height * 4);
    for (std::uint32_t y = 0; y < image.height; ++y) {
        for (std::uint32_t x = 0; x < image.width; ++x) {
            std::uint8_t* p = image.rgba.data() + (std::size_t{y} * image.width + x) * 4;
            const bool grid = x % 40 == 0 || y % 40 == 0;
            const double dx = x - 320.0, dy = y - 180.0;
            const bool disc = dx * dx + dy * dy < 60.0 * 60.0;
            p[0] = disc ? 255 : grid ? 200 : static_cast<std::uint8_t>(40 + x * 180 / image.width);
            p[1] = disc ? 255 : grid ? 200 : static_cast<std::uint8_t>(30 + y * 150 / image.height);
            p[2] = disc ? 255 : grid ? 200 : static_cast<std::uint8_t>(160 - x * 100 / image.width);
            p[3] = 255;
        }
    }
    return image;
}

struct Frame {
    std::vector<std::uint8_t> pixels;
    FrameCounts counts;
};

// One frame of the map at t with the gameplay hidden, the background at the settings' opacity.
std::optional<Frame> hidden_gameplay_frame(const GameModel& model, const TextureAtlas& atlas, double t) {
    const skin::Skin skin;
    Scene scene(model, frame_w, frame_h);
    scene.gameplay_hidden = true;
    scene.hud.switches.hit_error_meter = false;
    scene.background_loaded = atlas.region(AtlasKey::of(AtlasKeyKind::Background)) != nullptr;
    if (scene.background_loaded) scene.background_opacity = 0.7f;
    DrawBatch batch;
    const auto snapshot = model.snapshot_at(t);
    Snapshot s = snapshot.value_or(Snapshot{});
    s.time = t;
    scene.draw(model, {atlas, skin}, s, batch);
    batch.end_segment();

    auto pixels = quillon::testing::render_batch(atlas, batch, frame_w, frame_h);
    if (!pixels) return std::nullopt;
    return Frame{std::move(*pixels), scene.counts};
}

// The gameplay frame at t with the cursor, HUD and follow points off, after three seconds of
// frames at 60 fps (the slider records follow the play frame by frame), built-in skin.
std::optional<Frame> gameplay_frame(const GameModel& model, const TextureAtlas& atlas, double t) {
    const skin::Skin skin;
    Scene scene(model, frame_w, frame_h);
    scene.cursor_enabled = false;
    scene.hud_enabled = false;
    scene.follow_points = false;
    DrawBatch batch;
    constexpr double frame_ms = 1000.0 / 60.0;
    for (int k = 180; k >= 0; --k) {
        const double at = static_cast<double>(static_cast<float>(t - k * frame_ms));
        Snapshot s = model.snapshot_at(at).value_or(Snapshot{});
        s.time = at;
        batch.clear();
        scene.draw(model, {atlas, skin}, s, batch);
        batch.end_segment();
    }
    auto pixels = quillon::testing::render_batch(atlas, batch, frame_w, frame_h);
    if (!pixels) return std::nullopt;
    return Frame{std::move(*pixels), scene.counts};
}

class SceneFrames : public ::testing::Test {
protected:
    void SetUp() override {
        auto probe = lumo::gpu::OffscreenSurface::open();
        if (!probe) GTEST_SKIP() << "no off-screen OpenGL ES: " << probe.error().message();
    }
    lumo::testing::ScopedEnv msaa_{"NO_MSAA", "1"};
};

TEST_F(SceneFrames, MarathonLetterboxGoldens) {
    const auto path = lumo::testing::fixture(marathon);
    LUMO_REQUIRE_FIXTURE(path);
    auto model = GameModel::load(path, 0, false, false);
    ASSERT_TRUE(model) << model.error().message();
    auto atlas = frame_atlas(drawn_background());
    ASSERT_TRUE(atlas) << atlas.error().message();
    struct Case {
        const char* name;
        double t;
        std::uint32_t bars;
    };
    // Before the first break; 162 ms into it (bars at half opacity); deep in it (bars, lit).
    for (const Case& c : {Case{"scene-marathon-20000", 20000, 0}, Case{"scene-marathon-31269", 31269, 2},
                          Case{"scene-marathon-40000", 40000, 2}}) {
        auto frame = hidden_gameplay_frame(*model, *atlas, c.t);
        ASSERT_TRUE(frame) << c.name;
        EXPECT_EQ(frame->counts, (FrameCounts{1, 0, 0, c.bars})) << c.name;
        EXPECT_TRUE(quillon::testing::matches_golden(c.name, frame->pixels, frame_w, frame_h));
    }
}

TEST_F(SceneFrames, ChocoboBreakLightensItsOwnBackground) {
    const auto path = lumo::testing::fixture(chocobo);
    LUMO_REQUIRE_FIXTURE(path);
    auto model = GameModel::load(path, 0, false, false);
    ASSERT_TRUE(model) << model.error().message();
    auto background = load_image_file(path.parent_path() / "chocobo.png");
    ASSERT_TRUE(background) << background.error().message();
    auto atlas = frame_atlas(std::move(*background));
    ASSERT_TRUE(atlas) << atlas.error().message();

    auto before = hidden_gameplay_frame(*model, *atlas, 30000);
    auto in_break = hidden_gameplay_frame(*model, *atlas, 38000);
    ASSERT_TRUE(before && in_break);
    EXPECT_EQ(before->counts.letterbox_bars, 0u);
    EXPECT_EQ(in_break->counts.letterbox_bars, 2u);
    // A block clear of the bars, which cover the top and bottom eighths.
    const double dim = block_mean(before->pixels, 320, 200, 960, 520);
    const double lit = block_mean(in_break->pixels, 320, 200, 960, 520);
    ASSERT_GT(dim, 10.0);
    EXPECT_NEAR(lit / dim, 1.0 / 0.7, 0.03 / 0.7) << "dim " << dim << ", lit " << lit;
    // The bars are black.
    EXPECT_LT(block_mean(in_break->pixels, 0, 0, frame_w, 88), 0.5);
    EXPECT_LT(block_mean(in_break->pixels, 0, 632, frame_w, frame_h), 0.5);
    EXPECT_GT(block_mean(before->pixels, 0, 0, frame_w, 88), 1.0);
}

// Renatus's opening in the built-in skin: circles with their numbers and approach circles,
// sliders snaking in, a reverse arrow, the ball and follow circle; under Hidden and Hard Rock.
TEST_F(SceneFrames, RenatusObjectGoldens) {
    const auto path = lumo::testing::fixture(renatus);
    LUMO_REQUIRE_FIXTURE(path);
    auto atlas = frame_atlas(std::nullopt);
    ASSERT_TRUE(atlas) << atlas.error().message();
    struct Case {
        const char* name;
        tarnwick::Mods mods;
        double t;
        FrameCounts counts;  // of the objects
    };
    auto objects = [](std::uint32_t circles, std::uint32_t heads, std::uint32_t bodies, std::uint32_t arrows,
                      std::uint32_t balls, std::uint32_t follow, std::uint32_t approach) {
        return FrameCounts{0, 0, 0, 0, circles, heads, bodies, 0, arrows, balls, follow, approach};
    };
    const Case cases[] = {
        {"scene-renatus-1200", 0, 1200, objects(1, 3, 2, 0, 0, 0, 3)},
        {"scene-renatus-2200", 0, 2200, objects(3, 1, 1, 1, 0, 0, 3)},
        {"scene-renatus-2300", 0, 2300, objects(4, 1, 1, 1, 1, 0, 3)},
        {"scene-renatus-2350", 0, 2350, objects(5, 1, 1, 1, 1, 1, 4)},
        {"scene-renatus-1200-hidden", 8, 1200, objects(0, 2, 2, 0, 0, 0, 0)},
        {"scene-renatus-1200-hardrock", 16, 1200, objects(1, 2, 1, 0, 0, 0, 2)},
    };
    std::map<tarnwick::Mods, GameModel> models;
    for (const Case& c : cases) {
        if (!models.contains(c.mods)) {
            auto model = GameModel::load(path, c.mods, false, false);
            ASSERT_TRUE(model) << model.error().message();
            models.emplace(c.mods, std::move(*model));
        }
        auto frame = gameplay_frame(models.at(c.mods), *atlas, c.t);
        ASSERT_TRUE(frame) << c.name;
        // The feedback and cursor counts are checked by their own tests.
        FrameCounts objects = frame->counts;
        objects.spinners = objects.follow_points = objects.particles = objects.judgements = 0;
        objects.trail_points = objects.ripples = objects.cursor = 0;
        EXPECT_EQ(objects, c.counts) << c.name;
        EXPECT_TRUE(quillon::testing::matches_golden(c.name, frame->pixels, frame_w, frame_h));
    }
}

} // namespace
} // namespace quillon::scene::golden_test
