// Whole gameplay frames of Renatus through the GPU renderer off screen, 1280 × 720, built-in
// skin, HUD off, no background: the spinner turning, complete and fading, follow points, and
// the cursor with its trail and ripples. Each frame is drawn after three seconds of frames at
// 60 fps, as the renderer would have drawn them, since the scene keeps state between frames.

#include "quillon/lib/build_atlas.hpp"
#include "quillon/scene/scene.hpp"
#include "quillon/tests/game_support.hpp"
#include "quillon/tests/golden.hpp"
#include "quillon/tests/scene_render.hpp"
#include "tools/testing/fixtures.hpp"
#include "tools/testing/scoped_env.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace quillon::scene::feedback_golden_test {
namespace {

using quillon::testing::frame_h;
using quillon::testing::frame_w;
using quillon::testing::renatus;

constexpr double frame_ms = 1000.0 / 60.0;
constexpr double warmup_ms = 3000;

struct Frame {
    std::vector<std::uint8_t> pixels;
    FrameCounts counts;
};

// The frame at t after the warm-up, with the scene's switches as `setup` leaves them.
template <class Setup>
std::optional<Frame> renatus_frame(const GameModel& model, const TextureAtlas& atlas, double t, Setup setup) {
    const skin::Skin skin;
    Scene scene(model, frame_w, frame_h);
    scene.hud.switches.hit_error_meter = false;
    scene.hud_enabled = false;
    setup(scene);
    DrawBatch batch;
    auto draw_at = [&](double at) {
        // The renderer's clock is an f32 of milliseconds.
        at = static_cast<double>(static_cast<float>(at));
        Snapshot s = model.snapshot_at(at).value_or(Snapshot{});
        s.time = at;
        batch.clear();
        scene.draw(model, {atlas, skin}, s, batch);
        batch.end_segment();
    };
    for (int k = static_cast<int>(std::floor(warmup_ms / frame_ms)); k > 0; --k) draw_at(t - k * frame_ms);
    draw_at(t);

    auto pixels = quillon::testing::render_batch(atlas, batch, frame_w, frame_h);
    if (!pixels) return std::nullopt;
    return Frame{std::move(*pixels), scene.counts};
}

class FeedbackFrames : public ::testing::Test {
protected:
    void SetUp() override {
        auto probe = lumo::gpu::OffscreenSurface::open();
        if (!probe) GTEST_SKIP() << "no off-screen OpenGL ES: " << probe.error().message();
        const auto path = lumo::testing::fixture(renatus);
        LUMO_REQUIRE_FIXTURE(path);
        auto loaded = GameModel::load(path, 0, false, false);
        ASSERT_TRUE(loaded) << loaded.error().message();
        model = std::move(*loaded);
        NoSkinTextures no_skin;
        auto built = build_atlas(std::nullopt, true, static_cast<float>(frame_w) / frame_h, std::nullopt, no_skin,
                                 8192, std::nullopt);
        ASSERT_TRUE(built) << built.error().message();
        atlas = std::move(*built);
    }
    lumo::testing::ScopedEnv msaa_{"NO_MSAA", "1"};
    GameModel model;
    TextureAtlas atlas;
};

TEST_F(FeedbackFrames, SpinnerGoldens) {
    struct Case {
        const char* name;
        double t;
    };
    // Turning; complete (every bonus not yet reached); 400 ms after its end, fading out.
    for (const Case& c : {Case{"scene-renatus-spinner-120200", 120200}, Case{"scene-renatus-spinner-121500", 121500},
                          Case{"scene-renatus-spinner-122500", 122500}}) {
        auto frame = renatus_frame(model, atlas, c.t, [](Scene&) {});
        ASSERT_TRUE(frame) << c.name;
        EXPECT_EQ(frame->counts.spinners, 1u) << c.name;
        EXPECT_EQ(frame->counts.cursor, 1u) << c.name;
        EXPECT_TRUE(quillon::testing::matches_golden(c.name, frame->pixels, frame_w, frame_h));
    }
}

TEST_F(FeedbackFrames, FollowPointsAndCursorGoldens) {
    auto points = renatus_frame(model, atlas, 1200, [](Scene&) {});
    ASSERT_TRUE(points);
    EXPECT_GT(points->counts.follow_points, 0u);
    EXPECT_TRUE(quillon::testing::matches_golden("scene-renatus-follow-points-1200", points->pixels, frame_w, frame_h));

    auto trail = renatus_frame(model, atlas, 30000, [](Scene&) {});
    ASSERT_TRUE(trail);
    EXPECT_GT(trail->counts.trail_points, 0u);
    EXPECT_EQ(trail->counts.ripples, 0u);
    EXPECT_TRUE(quillon::testing::matches_golden("scene-renatus-cursor-30000", trail->pixels, frame_w, frame_h));

    auto ripples = renatus_frame(model, atlas, 30000, [](Scene& s) { s.cursor_ripples = true; });
    ASSERT_TRUE(ripples);
    EXPECT_GT(ripples->counts.ripples, 0u);
    EXPECT_TRUE(
        quillon::testing::matches_golden("scene-renatus-cursor-ripples-30000", ripples->pixels, frame_w, frame_h));
}

} // namespace
} // namespace quillon::scene::feedback_golden_test
