// Sliders: the body's path range over the spans, the follow circle's record, ticks, reverse
// arrows, the ball's frame rate, what a frame draws of a slider in both styles, and maps whose
// sliders are degenerate.

#include "quillon/lib/easing.hpp"
#include "quillon/scene/scene.hpp"
#include "quillon/scene/sliders.hpp"
#include "quillon/tests/draw_list.hpp"
#include "quillon/tests/game_support.hpp"
#include "tools/testing/fixtures.hpp"
#include "tools/testing/scoped_env.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quillon::scene::sliders_test {
namespace {

using pellory::HitResult;
using quillon::testing::count_mode;
using quillon::testing::drawn_quads;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr auto great = static_cast<std::uint8_t>(HitResult::Great);
constexpr auto tick_hit = static_cast<std::uint8_t>(HitResult::LargeTickHit);
constexpr auto miss = static_cast<std::uint8_t>(HitResult::Miss);
constexpr double frame_ms = 1000.0 / 60.0;

// Starts at 2000 with spans of 1000 ms each along 100 osu! pixels to the right of (100, 100);
// preempt 1200 (appear 800), fade in 400.
GameObject slider(std::uint64_t spans = 1) {
    GameObject s;
    s.kind = ObjectKind::Slider;
    s.start_time = 2000;
    s.span_count = spans;
    s.duration = 1000.0 * static_cast<double>(spans);
    s.end_time = s.start_time + s.duration;
    s.preempt = 1200;
    s.fade_in = 400;
    s.position = {100, 100};
    s.path_points = {{0, 0}, {50, 0}, {100, 0}};
    s.path_length = 100;
    s.scale = 0.5f;
    s.colour = {0.2f, 0.6f, 1.0f, 1.0f};
    return s;
}

TEST(SliderBody, RangeOverTheSpans) {
    struct Row {
        const char* what;
        std::uint64_t spans;
        double duration;  // NaN: the slider's own
        bool in, out;
        double t, from, to;
    };
    const Row rows[] = {
        {"snaking in: nothing at appear", 1, nan, true, true, 800, 0, 0},
        {"snaking in: half way through a third of the preempt", 1, nan, true, true, 1000, 0, 0.5},
        {"snaking in: whole", 1, nan, true, true, 1200, 0, 1},
        {"no snaking in: whole at appear", 1, nan, false, true, 800, 0, 1},
        {"one span, snaking out: half gone behind the ball", 1, nan, true, true, 2500, 0.5, 1},
        {"one span, snaking out: empty at the end", 1, nan, true, true, 3000, 1, 1},
        {"no snaking out: whole at the end", 1, nan, true, false, 3000, 0, 1},
        {"two spans: whole on the first", 2, nan, true, true, 2500, 0, 1},
        {"two spans: the odd last span shrinks from the end", 2, nan, true, true, 3500, 0, 0.5},
        {"two spans: empty at the end", 2, nan, true, true, 4000, 0, 0},
        {"three spans: the even last span shrinks from the start", 3, nan, true, true, 4500, 0.5, 1},
        {"three spans, no snaking out", 3, nan, true, false, 4500, 0, 1},
        {"no spans count as one", 0, 1000, true, true, 2500, 0.5, 1},
        {"zero duration: at the end from the start on", 1, 0, true, true, 2000, 1, 1},
        {"zero duration: whole before the start", 1, 0, true, true, 1999, 0, 1},
        {"NaN duration: at the end from the start on", 1, nan, true, true, 2000, 1, 1},
    };
    for (const Row& r : rows) {
        GameObject s = slider(r.spans);
        if (!std::isnan(r.duration) || std::string_view(r.what).starts_with("NaN")) s.duration = r.duration;
        const PathRange range = body_range(s, r.t, r.in, r.out);
        EXPECT_NEAR(range.from, r.from, 1e-9) << r.what;
        EXPECT_NEAR(range.to, r.to, 1e-9) << r.what;
    }
}

TEST(SliderBody, AlphaFades) {
    GameObject s = slider();
    s.head_judgement = {2000, great};
    s.judgement = {3000, great};
    EXPECT_DOUBLE_EQ(slider_alpha(s, 1000), 0.5);  // fade in over 400 from 800
    EXPECT_DOUBLE_EQ(slider_alpha(s, 3120), 0.5);  // 240 ms after the judgement
    EXPECT_DOUBLE_EQ(slider_alpha(s, 3401), 0.0);
    // The body goes within 40 ms of a hit whose head was hit; Hidden fades it out from the end
    // of the fade in (1200) to the slider's end (3000).
    EXPECT_DOUBLE_EQ(body_alpha_factor(s, 3020, false), 0.5);
    EXPECT_DOUBLE_EQ(body_alpha_factor(s, 2100, true), 0.25);
    s.head_judgement.result = miss;
    EXPECT_DOUBLE_EQ(body_alpha_factor(s, 3020, false), 1.0);
}

TEST(SliderHead, FadeByTime) {
    struct Row {
        const char* what;
        std::uint8_t result;
        bool hidden, animations;
        double t, fade;
    };
    const Row rows[] = {
        {"before its judgement", great, false, true, 1999, 1},
        {"hit: quadratic over 640 ms", great, false, true, 2320, 0.25},
        {"hit without animations: over 60 ms", great, false, false, 2030, 0.25},
        {"hit without animations: gone", great, false, false, 2060, 0},
        {"miss: linear over 100 ms", miss, false, true, 2050, 0.5},
        // Hidden: the circle's fade, whole until appear + 480, gone at appear + 840 (800 + 840).
        {"hidden: half gone", 255, true, true, 1460, 0.5},
        {"hidden: gone", 255, true, true, 1640, 0},
    };
    for (const Row& r : rows) {
        GameObject s = slider();
        s.head_judgement = {2000, r.result};
        EXPECT_NEAR(head_fade(s, r.t, r.hidden, r.animations), r.fade, 1e-9) << r.what;
    }
}

// Frames at 60 fps from `from` to `to` (inclusive) through the record, tracking in [on, off).
void run(SliderAnim& a, const GameObject& s, double& last, double from, double to, double on, double off,
         bool skin = false) {
    for (double t = from; t <= to + 1e-9; t += frame_ms) {
        update_slider_anim(a, s, t, last, t >= on && t < off, skin);
        last = t;
    }
}

void step(SliderAnim& a, const GameObject& s, double& last, double t, bool tracking, bool skin = false) {
    update_slider_anim(a, s, t, last, tracking, skin);
    last = t;
}

TEST(FollowCircle, PressReleaseAndTickPulse) {
    const GameObject s = slider();
    SliderAnim a;
    double last = -std::numeric_limits<double>::infinity();
    // Pressed at the start: grows from 1 to 2.4 and fades in over 300 ms.
    step(a, s, last, 2000, true);
    EXPECT_DOUBLE_EQ(a.follow_scale, 1.0);
    EXPECT_DOUBLE_EQ(a.follow_alpha, 0.0);
    step(a, s, last, 2300, true);
    EXPECT_DOUBLE_EQ(a.follow_scale, 2.4);
    EXPECT_DOUBLE_EQ(a.follow_alpha, 1.0);
    // Released half-way: grows to 2.88 and fades out in 150 ms.
    step(a, s, last, 2500, false);
    step(a, s, last, 2575, false);
    EXPECT_NEAR(a.follow_scale, 2.4 + 0.48 * (1 - std::pow(0.5, 5)), 1e-9);
    EXPECT_NEAR(a.follow_alpha, std::pow(0.5, 5), 1e-9);
    step(a, s, last, 2650, false);
    EXPECT_DOUBLE_EQ(a.follow_scale, 2.88);
    EXPECT_DOUBLE_EQ(a.follow_alpha, 0.0);

    // A tick hit while the circle is at 2.4: up to 2.592 within 40 ms, back to 2.4 by 240 ms.
    GameObject ticked = slider();
    GameObjectPart tick;
    tick.kind = PartKind::Tick;
    tick.time = 2500;
    tick.judged_time = 2500;
    tick.result = tick_hit;
    ticked.parts = {tick};
    SliderAnim b;
    last = -std::numeric_limits<double>::infinity();
    step(b, ticked, last, 2000, true);
    step(b, ticked, last, 2400, true);
    ASSERT_DOUBLE_EQ(b.follow_scale, 2.4);
    struct Row {
        double t, scale;
    };
    for (const Row& r : {Row{2500, 2.4}, Row{2520, 2.4 + 0.192 * (1 - std::pow(0.5, 5))}, Row{2540, 2.592},
                         Row{2640, 2.592 - 0.192 * (1 - std::pow(0.5, 5))}, Row{2740, 2.4}, Row{2800, 2.4}}) {
        step(b, ticked, last, r.t, true);
        EXPECT_NEAR(b.follow_scale, r.scale, 1e-9) << r.t;
    }
    // A tick missed, or one below 2.352, does not pulse.
    ticked.parts[0].result = static_cast<std::uint8_t>(HitResult::LargeTickMiss);
    SliderAnim c;
    last = -std::numeric_limits<double>::infinity();
    run(c, ticked, last, 2000, 2520, 2000, 9999);
    EXPECT_DOUBLE_EQ(c.follow_scale, 2.4);
}

TEST(FollowCircle, SkinTweensAtTheEnd) {
    struct Row {
        std::uint8_t result;
        double t;
        double scale, alpha;
    };
    // Tracked from the start: at the end (3000) the skin circle is at 2.0 and opaque.
    for (const Row& r : {Row{great, 3100, 2.0 + (1.6 - 2.0) * 0.75, 0.75}, Row{great, 3200, 1.6, 0.0},
                         Row{miss, 3050, 3.0, 0.5}, Row{miss, 3100, 4.0, 0.0}}) {
        GameObject s = slider();
        s.judgement = {3000, r.result};
        SliderAnim a;
        double last = -std::numeric_limits<double>::infinity();
        step(a, s, last, 2000, true, true);
        step(a, s, last, 2990, true, true);
        ASSERT_DOUBLE_EQ(a.legacy_follow_scale, 2.0);
        ASSERT_DOUBLE_EQ(a.legacy_follow_alpha, 1.0);
        step(a, s, last, 3000, false, true);
        step(a, s, last, r.t, false, true);
        EXPECT_NEAR(a.legacy_follow_scale, r.scale, 1e-9) << int(r.result) << " " << r.t;
        EXPECT_NEAR(a.legacy_follow_alpha, r.alpha, 1e-9) << int(r.result) << " " << r.t;
    }
}

TEST(SliderTicks, AppearAndFade) {
    const GameObject s = slider(2);
    GameObjectPart first;
    first.kind = PartKind::Tick;
    first.time = 2500;
    first.span_index = 0;
    GameObjectPart later = first;
    later.time = 3500;
    later.span_index = 1;
    struct Row {
        const char* what;
        const GameObjectPart* tick;
        std::uint8_t result;
        bool hidden;
        double t, alpha, scale;
    };
    const double e = ease(Easing::ElasticHalfOut, 0.125);
    const Row rows[] = {
        // First span: 0.66 × 1200 = 792 ms plus half a span (500) before its time: 1208.
        {"first span: appears", &first, 255, false, 1208, 0, 0.5},
        {"first span: half faded in", &first, 255, false, 1283, 0.5, 0.5 + 0.5 * e},
        {"first span: in", &first, 255, false, 1358, 1, 0.5 + 0.5 * ease(Easing::ElasticHalfOut, 0.25)},
        // Later spans: 200 ms plus half a span.
        {"second span: not yet", &later, 255, false, 2799, 0, 0.5},
        {"second span: half faded in", &later, 255, false, 2875, 0.5, 0.5 + 0.5 * e},
        {"hit: fades and grows towards 1.5", &first, tick_hit, false, 2575, 0.5, 1.0 + 0.5 * 0.5},
        {"missed: fades at its size", &first, miss, false, 2575, 0.5, 1.0},
        // Hidden: gone over h = min(1200 - 150, 1000) ms before its time.
        {"hidden: fading out", &first, 255, true, 2000, 0.5, 1.0},
    };
    for (const Row& r : rows) {
        GameObjectPart tick = *r.tick;
        tick.result = r.result;
        tick.judged_time = tick.time;
        const TickLook look = tick_look(s, tick, r.t, r.hidden);
        EXPECT_NEAR(look.alpha, r.alpha, 1e-9) << r.what;
        EXPECT_NEAR(look.scale, r.scale, 1e-9) << r.what;
    }
}

TEST(ReverseArrows, Visibility) {
    const GameObject s = slider(3);  // repeats at 3000 and 4000
    GameObjectPart first;
    first.kind = PartKind::Repeat;
    first.time = 3000;
    GameObjectPart second = first;
    second.time = 4000;
    struct Row {
        const char* what;
        const GameObjectPart* repeat;
        bool is_first;
        std::uint8_t result;
        double t, alpha;
    };
    const Row rows[] = {
        {"first: hidden before appear", &first, true, 255, 799, 0},
        {"first: waits for the first third of the preempt", &first, true, 255, 1200, 0},
        {"first: fades in over 150 ms", &first, true, 255, 1275, 0.5},
        {"later: not before two spans ahead", &second, false, 255, 1999, 0},
        {"later: fades in over min(span, 150)", &second, false, 255, 2075, 0.5},
        {"hit: quadratic fade over min(span, 300)", &first, true, great, 3150, 0.25},
        {"miss: linear fade", &first, true, miss, 3150, 0.5},
        {"gone after the fade", &first, true, great, 3301, 0},
    };
    for (const Row& r : rows) {
        GameObjectPart p = *r.repeat;
        p.result = r.result;
        p.judged_time = p.time;
        EXPECT_NEAR(arrow_alpha(s, p, r.is_first, r.t), r.alpha, 1e-9) << r.what;
    }
}

TEST(SliderBall, FrameRateFromSpeed) {
    struct Row {
        double length, duration;
        std::uint64_t spans;
        double ms;
    };
    for (const Row& r : {Row{100, 1000, 1, 25.0}, Row{100, 2000, 2, 25.0}, Row{1000, 1000, 1, frame_ms},
                         Row{0, 1000, 1, frame_ms}, Row{100, 0, 1, frame_ms}, Row{nan, 1000, 1, frame_ms},
                         Row{100, 1000, 0, 25.0}}) {
        GameObject s = slider();
        s.path_length = r.length;
        s.duration = r.duration;
        s.span_count = r.spans;
        EXPECT_NEAR(ball_frame_duration(s), r.ms, 1e-9) << r.length << " " << r.duration << " " << r.spans;
    }
}

TextureAtlas fake_atlas() {
    TextureAtlas atlas;
    atlas.width = atlas.height = 512;
    for (std::uint32_t i = 0; i < 40; ++i) atlas.regions[AtlasKey::skin(i)] = {0, 0, 16, 16};
    atlas.regions[AtlasKey::of(AtlasKeyKind::ApproachCircle)] = {0, 0, 256, 256};
    atlas.regions[AtlasKey::of(AtlasKeyKind::RepeatEdge)] = {256, 256, 456, 456};
    return atlas;
}

struct SliderFrame {
    FrameCounts counts;
    DrawBatch batch;
};

// Frames of a model holding one slider, at 60 fps up to t, drawn with the cursor, HUD and
// approach circles off.
SliderFrame frames_to(const GameModel& model, double t, std::optional<SkinDrawCache> cache = std::nullopt,
                      double from = 0) {
    const TextureAtlas atlas = fake_atlas();
    const skin::Skin skin;
    const lumo::testing::ScopedEnv no_approach("NO_APPROACH", "");
    Scene scene(model, 1024, 768);
    scene.cursor_enabled = false;
    scene.hud_enabled = false;
    scene.follow_points = false;
    scene.skin_cache = std::move(cache);
    SliderFrame f;
    for (double at = from; at <= t + 1e-9; at = at + frame_ms > t && at < t ? t : at + frame_ms) {
        Snapshot s;
        s.time = at;
        const GameObject& o = model.objects[0];
        if (at >= o.start_time && at < o.end_time) s.sliders.push_back({0, true});
        f.batch.clear();
        scene.draw(model, {atlas, skin}, s, f.batch);
    }
    f.counts = scene.counts;
    return f;
}

GameModel one_slider(GameObject s) {
    GameModel model;
    model.objects = {std::move(s)};
    return model;
}

TEST(SliderFrame, BuiltInElements) {
    GameObject s = slider(2);
    s.head_judgement = {2000, great};
    s.judgement = {4000, great};
    GameObjectPart repeat;
    repeat.kind = PartKind::Repeat;
    repeat.time = repeat.judged_time = 3000;
    repeat.path_progress = 1.0;
    repeat.result = great;
    GameObjectPart tick;
    tick.kind = PartKind::Tick;
    tick.time = 3500;
    tick.judged_time = 3500;
    tick.result = tick_hit;
    tick.span_index = 1;
    tick.position = {150, 100};
    s.parts = {repeat, tick};
    const GameModel model = one_slider(s);
    const float n = 0.5f * 1.6f;

    // Before the start: body, repeat arrow, head; no ball.
    SliderFrame before = frames_to(model, 1500, std::nullopt, 700);
    EXPECT_EQ(before.counts.slider_bodies, 1u);
    EXPECT_EQ(before.counts.reverse_arrows, 1u);
    EXPECT_EQ(before.counts.slider_heads, 1u);
    EXPECT_EQ(before.counts.slider_balls, 0u);
    ASSERT_EQ(before.batch.bodies.size(), 1u);
    const SliderBody& body = before.batch.bodies[0];
    EXPECT_FLOAT_EQ(body.radius, 55.172413f * n);
    EXPECT_FLOAT_EQ(body.border_width, 11.034483f * n);
    EXPECT_FALSE(body.legacy_gradient);
    EXPECT_FLOAT_EQ(body.body_colour.r, 0.2f * 0.2f);
    EXPECT_FLOAT_EQ(body.body_colour.a, 0.92f);
    EXPECT_EQ(body.border_colour, (Colour{0.2f, 0.6f, 1.0f, 1.0f}));
    ASSERT_EQ(body.path_segments.size(), 2u);  // the three path points
    EXPECT_EQ(before.batch.body_marks.size(), 1u);
    // The arrow sits on the path's end and points back along it (180°): the edge image is
    // rotated by it, the capsule lies along it.
    const auto q = drawn_quads(before.batch);
    const Placement pl = place_playfield(1024, 768);
    bool edge = false;
    for (const auto& quad : q) {
        if (quad.mode != ShapeMode::Texture) continue;
        edge = true;
        EXPECT_NEAR(quad.width, 110.344826f * n, 1e-3);
        EXPECT_GT(quad.centre.x, pl.to_target({200, 100}).x - 1);  // nudged out beyond the end
    }
    EXPECT_TRUE(edge);

    // On the second span: the ball and follow circle; the repeat was hit and grows away, the
    // tick is still ahead; the head is gone.
    SliderFrame during = frames_to(model, 3150, std::nullopt, 700);
    EXPECT_EQ(during.counts.slider_balls, 1u);
    EXPECT_EQ(during.counts.follow_circles, 1u);
    EXPECT_EQ(during.counts.slider_ticks, 1u);
    EXPECT_EQ(during.counts.slider_heads, 0u);
    EXPECT_EQ(during.counts.reverse_arrows, 1u);
    const auto dq = drawn_quads(during.batch);
    const float g = 1.0f + 0.5f * 0.75f;  // 150 of 300 ms, quadratic out
    bool grown = false;
    for (const auto& quad : dq) grown = grown || (quad.mode == ShapeMode::Texture && std::abs(quad.width - 110.344826f * n * g) < 1e-3);
    EXPECT_TRUE(grown);
    // The snaking out: the odd last span shrinks the body from the end; the ball is on it.
    ASSERT_EQ(during.batch.bodies.size(), 1u);
    const PathSegment last = during.batch.bodies[0].path_segments.back();
    EXPECT_NEAR(last.end.x, pl.to_target({185, 100}).x, 1e-3);
    EXPECT_EQ(count_mode(dq, ShapeMode::Disc), 2u);  // the follow circle's and the ball's

    // At the end: no body (empty range), and 400 ms after the judgement nothing at all.
    EXPECT_EQ(frames_to(model, 4000, std::nullopt, 3900).counts.slider_bodies, 0u);
    const SliderFrame after = frames_to(model, 4401, std::nullopt, 4300);
    EXPECT_TRUE(after.batch.vertices.empty());
    EXPECT_TRUE(after.batch.bodies.empty());
}

TEST(SliderFrame, SkinColoursAndImages) {
    GameObject s = slider();
    s.head_judgement = {2000, great};
    s.judgement = {3000, great};
    const GameModel model = one_slider(s);
    SkinDrawCache cache;
    cache.slider_border_colour = {1.0f, 0.5f, 0.5f, 1.0f};
    cache.slider_ball = skin::AnimatedTexture{{{1, 64, 64, 1.0f}, {2, 64, 64, 1.0f}}, frame_ms, true};
    cache.follow_circle = skin::AnimatedTexture{{{3, 256, 256, 2.0f}}, 1000, true};
    const float n = 0.5f * 1.6f;

    // Without SliderTrackOverride the combo colour tints the track.
    SliderFrame f = frames_to(model, 2500, cache, 700);
    ASSERT_EQ(f.batch.bodies.size(), 1u);
    SliderBody body = f.batch.bodies[0];
    EXPECT_TRUE(body.legacy_gradient);
    EXPECT_FLOAT_EQ(body.radius, 64 * n);
    EXPECT_FLOAT_EQ(body.border_width, 0.109375f * 64 * n);
    EXPECT_FLOAT_EQ(body.body_colour.b, 0.9090909f);
    EXPECT_FLOAT_EQ(body.body_colour.a, 0.7f);
    EXPECT_FLOAT_EQ(body.inner_colour.r, 0.2f * 1.125f + 0.25f);
    EXPECT_FLOAT_EQ(body.inner_colour.b, 1.0f);
    EXPECT_EQ(body.border_colour, cache.slider_border_colour);
    EXPECT_EQ(f.counts.slider_balls, 1u);
    EXPECT_EQ(f.counts.follow_circles, 1u);
    // The follow circle: half its 2x image's size × 2.0 once grown, the ball at its image size.
    const auto q = drawn_quads(f.batch);
    ASSERT_GE(q.size(), 2u);
    EXPECT_NEAR(q[q.size() - 2].width, 128 * n * 2.0f * 0.5f, 1e-3);
    EXPECT_NEAR(q.back().width, 64 * n, 1e-3);

    // With it, every slider takes the override.
    cache.slider_track_override = Colour{0.4f, 0.0f, 0.0f, 1.0f};
    f = frames_to(model, 2500, cache, 2400);
    ASSERT_EQ(f.batch.bodies.size(), 1u);
    body = f.batch.bodies[0];
    EXPECT_FLOAT_EQ(body.body_colour.r, 0.4f * 0.9090909f);
    EXPECT_FLOAT_EQ(body.body_colour.b, 0.0f);
}

// Every frame of a map's sliders, from appear to past their end, with every vertex and body
// finite.
void expect_finite_frames(const char* relative) {
    const auto path = lumo::testing::fixture(std::string("ppy-osu/osu.Game.Rulesets.Osu.Tests/Resources/Testing/Beatmaps/") + relative);
    LUMO_REQUIRE_FIXTURE(path);
    auto model = GameModel::load(path, 0, false, false);
    ASSERT_TRUE(model) << relative << ": " << model.error().message();
    const TextureAtlas atlas = fake_atlas();
    const skin::Skin skin;
    std::size_t sliders = 0;
    for (bool skin_style : {false, true}) {
        Scene scene(*model, 1280, 720);
        if (skin_style) scene.skin_cache = SkinDrawCache{};
        DrawBatch batch;
        for (const GameObject& o : model->objects) {
            if (o.kind != ObjectKind::Slider) continue;
            ++sliders;
            const double from = o.start_time - o.preempt, to = std::isfinite(o.end_time) ? o.end_time + 500 : from + 3000;
            const double step = std::max((to - from) / 40.0, 1.0);
            for (double t = from; t <= to; t += step) {
                Snapshot s = model->snapshot_at(t).value_or(Snapshot{});
                s.time = t;
                batch.clear();
                scene.draw(*model, {atlas, skin}, s, batch);
                for (const auto& v : batch.vertices) {
                    for (float x : {v.pos[0], v.pos[1], v.color[3], v.aux[1], v.aux[2]})
                        ASSERT_TRUE(std::isfinite(x)) << relative << " at " << t;
                }
                for (const auto& b : batch.bodies) {
                    ASSERT_TRUE(std::isfinite(b.radius) && std::isfinite(b.border_width)) << relative << " at " << t;
                    for (const auto& seg : b.path_segments)
                        ASSERT_TRUE(std::isfinite(seg.start.x) && std::isfinite(seg.start.y) &&
                                    std::isfinite(seg.end.x) && std::isfinite(seg.end.y))
                            << relative << " at " << t;
                }
            }
        }
    }
    EXPECT_GT(sliders, 0u) << relative;
}

TEST(SliderFrame, DegenerateMapsStayFinite) {
    for (const char* map : {"zero-length-sliders.osu", "very-fast-slider.osu", "nan-slider.osu"}) {
        SCOPED_TRACE(map);
        expect_finite_frames(map);
    }
}

TEST(SliderFrame, NonFinitePointsAreLeftOut) {
    GameObject s = slider();
    s.path_points = {{0, 0}, {std::numeric_limits<float>::quiet_NaN(), 0}, {100, 0}};
    SliderFrame f = frames_to(one_slider(s), 1500, std::nullopt, 1400);
    ASSERT_EQ(f.batch.bodies.size(), 1u);
    for (const auto& seg : f.batch.bodies[0].path_segments) EXPECT_TRUE(std::isfinite(seg.end.x));
    // A single finite point: no body.
    s.path_points = {{0, 0}, {std::numeric_limits<float>::quiet_NaN(), 0}};
    f = frames_to(one_slider(s), 1500, std::nullopt, 1400);
    EXPECT_TRUE(f.batch.bodies.empty());
}

} // namespace
} // namespace quillon::scene::sliders_test
