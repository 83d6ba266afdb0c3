// The HUD of Renatus in the built-in style through the GPU renderer off screen, 1280 × 720 with
// one sample per pixel and no cursor, each frame after the three seconds of 60 fps frames before
// it (as `lumo-inspect frame --at T --set cursor=off` draws it).

#include "quillon/lib/build_atlas.hpp"
#include "quillon/scene/scene.hpp"
#include "quillon/tests/game_support.hpp"
#include "quillon/tests/golden.hpp"
#include "quillon/tests/scene_render.hpp"
#include "tools/testing/fixtures.hpp"
#include "tools/testing/scoped_env.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace quillon::scene::hud_golden_test {
namespace {

using quillon::testing::frame_h;
using quillon::testing::frame_w;
using quillon::testing::renatus;

constexpr double frame_ms = 1000.0 / 60.0;

struct Frame {
    std::vector<std::uint8_t> pixels;
    FrameCounts counts;
};

std::optional<Frame> hud_frame(const GameModel& model, const TextureAtlas& atlas, double at, bool pp, bool classic,
                               bool meter_and_aim = false) {
    const skin::Skin skin;
    Scene scene(model, frame_w, frame_h);
    scene.hud.switches.hit_error_meter = meter_and_aim;
    scene.hud.switches.aim_graph = meter_and_aim;
    scene.cursor_enabled = false;
    scene.pp_enabled = pp;
    scene.hud.switches.classic_score = classic;
    DrawBatch batch;
    quillon::testing::draw_warmed(scene, model, atlas, skin, at, frame_ms, batch);
    auto pixels = quillon::testing::render_batch(atlas, batch, frame_w, frame_h);
    if (!pixels) return std::nullopt;
    return Frame{std::move(*pixels), scene.counts};
}

class HudFrames : public ::testing::Test {
protected:
    void SetUp() override {
        auto probe = lumo::gpu::OffscreenSurface::open();
        if (!probe) GTEST_SKIP() << "no off-screen OpenGL ES: " << probe.error().message();
    }
    lumo::testing::ScopedEnv msaa_{"NO_MSAA", "1"};
    lumo::testing::ScopedEnv keys_{"NO_KEYS", std::nullopt};
};

TEST_F(HudFrames, RenatusGoldens) {
    const auto path = lumo::testing::fixture(renatus);
    LUMO_REQUIRE_FIXTURE(path);
    auto model = GameModel::load(path, 0, false, true);
    ASSERT_TRUE(model) << model.error().message();
    NoSkinTextures no_skin;
    auto atlas = build_atlas(std::nullopt, true, static_cast<float>(frame_w) / frame_h, std::nullopt, no_skin, 8192,
                             std::nullopt);
    ASSERT_TRUE(atlas) << atlas.error().message();
    using hud::HudStyle;
    constexpr auto B = HudStyle::Builtin, N = HudStyle::None;
    struct Case {
        const char* name;
        double t;
        bool pp, classic;
        hud::HudCounts counts;
    };
    // The health bar filling; every counter, the bar and the keys; in the break; without pp;
    // with the classic score.
    for (const Case& c : {Case{"hud-renatus-500", 500, true, false, {B, B, B, B, N, B, B}},
                          Case{"hud-renatus-30000", 30000, true, false, {B, B, B, B, N, B, B}},
                          Case{"hud-renatus-125000", 125000, true, false, {B, B, B, B, N, B, B}},
                          Case{"hud-renatus-30000-no-pp", 30000, false, false, {B, B, N, B, N, B, B}},
                          Case{"hud-renatus-30000-classic", 30000, true, true, {B, B, B, B, N, B, B}}}) {
        auto frame = hud_frame(*model, *atlas, c.t, c.pp, c.classic);
        ASSERT_TRUE(frame) << c.name;
        EXPECT_EQ(frame->counts.hud, c.counts) << c.name;
        EXPECT_TRUE(quillon::testing::matches_golden(c.name, frame->pixels, frame_w, frame_h));
        EXPECT_EQ(frame->counts.meter_ticks, 0u) << c.name;
    }

    // The hit-error meter and the live aim graph switched on: the automatic play hits dead on,
    // so every tick stands in the middle and the map holds one cell.
    auto frame = hud_frame(*model, *atlas, 30000, true, false, true);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->counts.meter_ticks, 24u);
    EXPECT_EQ(frame->counts.heatmap_cells, 1u);
    EXPECT_TRUE(quillon::testing::matches_golden("hud-renatus-30000-meter-aim", frame->pixels, frame_w, frame_h));
}

} // namespace
} // namespace quillon::scene::hud_golden_test
