// Playfield feedback: follow points between the objects of a combo, the built-in hit bursts and
// the judgement words, discs and skin images.

#include "quillon/scene/follow_points.hpp"
#include "quillon/scene/hit_particles.hpp"
#include "quillon/scene/judgement_looks.hpp"
#include "quillon/scene/scene.hpp"
#include "quillon/tests/game_support.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace quillon::scene::feedback_test {
namespace {

using pellory::HitResult;
using pellory::to_byte;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// A circle ending at (0, 0) at 1000 ms and the next object `gap` osu! pixels to the right.
std::pair<GameObject, GameObject> pair_apart(float gap, double next_start = 1500) {
    GameObject a, b;
    a.end_position = a.position = {0, 0};
    a.start_time = a.end_time = 1000;
    a.preempt = b.preempt = 450;
    a.fade_in = b.fade_in = 300;
    b.position = b.end_position = {gap, 0};
    b.start_time = b.end_time = next_start;
    return {a, b};
}

// Every point of the pair seen at t, the way the frame draws them.
std::vector<FollowPoint> points_at(const FollowPointPair& pair, double t, std::uint64_t* visited = nullptr) {
    std::vector<FollowPoint> out;
    const auto n = for_each_follow_point(pair, t, [&](const FollowPoint& p) { out.push_back(p); });
    if (visited) *visited = n;
    return out;
}

// The walk over every step of the line, for comparison.
std::vector<FollowPoint> every_step_at(const FollowPointPair& pair, double t) {
    std::vector<FollowPoint> out;
    for (double dist = 48; dist < pair.distance - 32; dist += 32) {
        FollowPoint p;
        if (follow_point_at(pair, dist, t, p)) out.push_back(p);
    }
    return out;
}

TEST(FollowPoints, SpacingAlongTheGap) {
    struct Case {
        float gap;
        std::size_t points;  // when each is at its own moment, fully in
    };
    // 80 − 32 = 48 is not above the first step; 81 gets one point 48 from the first object.
    for (const Case& c : {Case{63, 0}, Case{80, 0}, Case{81, 1}, Case{112, 1}, Case{113, 2}, Case{400, 10}}) {
        auto [a, b] = pair_apart(c.gap);
        FollowPointPair pair;
        const bool any = follow_point_pair(a, b, pair);
        ASSERT_EQ(any, c.points > 0) << c.gap;
        if (!any) continue;
        std::size_t seen = 0;
        for (double dist = 48; dist < pair.distance - 32; dist += 32) {
            const double t_out = 1000 + dist / c.gap * 500;
            FollowPoint p;
            ASSERT_TRUE(follow_point_at(pair, dist, t_out, p)) << c.gap << " " << dist;
            EXPECT_NEAR(p.position.x, dist, 1e-3) << c.gap;
            EXPECT_NEAR(p.scale, 1.0, 1e-12);
            EXPECT_NEAR(p.alpha, 1.0, 1e-12);
            ++seen;
        }
        EXPECT_EQ(seen, c.points) << c.gap;
    }
}

TEST(FollowPoints, ChainBreaks) {
    auto [a, b] = pair_apart(200);
    FollowPointPair pair;
    EXPECT_TRUE(follow_point_pair(a, b, pair));
    b.new_combo = true;
    EXPECT_FALSE(follow_point_pair(a, b, pair));
    b.new_combo = false;
    for (GameObject* o : {&a, &b}) {
        o->kind = ObjectKind::Spinner;
        EXPECT_FALSE(follow_point_pair(a, b, pair));
        o->kind = ObjectKind::Circle;
    }
    a.end_position = {static_cast<float>(nan), 0};
    EXPECT_FALSE(follow_point_pair(a, b, pair));
}

TEST(FollowPoints, SlideAndScaleOverTheFade) {
    auto [a, b] = pair_apart(81);
    FollowPointPair pair;
    ASSERT_TRUE(follow_point_pair(a, b, pair));
    // The point's moment is 1000 + 48/81 × 500; it fades in from 800 ms before (pre = 800).
    const double t_out = 1000 + 48.0 / 81 * 500, t_in = t_out - 800;
    const double f = 48.0 / 81;
    struct Case {
        double t;
        double along;  // fraction of the gap
        double scale;
        double alpha;  // 0: not shown
    };
    for (const Case& c : {Case{t_in - 1, 0, 0, 0}, Case{t_in, 0, 0, 0}, Case{t_in + 150, f - 0.025, 1.125, 0.5},
                          Case{t_in + 300, f, 1.0, 1.0}, Case{t_out, f, 1.0, 1.0}, Case{t_out + 150, f, 1.0, 0.5},
                          Case{t_out + 300, 0, 0, 0}}) {
        const auto points = points_at(pair, c.t);
        ASSERT_EQ(points.size(), c.alpha > 0 ? 1u : 0u) << c.t - t_in;
        if (points.empty()) continue;
        EXPECT_NEAR(points[0].position.x, 81 * c.along, 1e-3) << c.t - t_in;
        EXPECT_NEAR(points[0].scale, c.scale, 1e-9) << c.t - t_in;
        EXPECT_NEAR(points[0].alpha, c.alpha, 1e-9) << c.t - t_in;
        EXPECT_NEAR(points[0].since_in, c.t - t_in, 1e-9);
    }
}

TEST(FollowPoints, TimeWindowOfAPairHoldsEveryPoint) {
    // a ends at 1000, b starts at 1500: points show from 1000 − 800 to 1500 + 300 at the most.
    auto [a, b] = pair_apart(400);
    FollowPointPair pair;
    ASSERT_TRUE(follow_point_pair(a, b, pair));
    for (double t = 150; t <= 1850; t += 10) {
        const bool any = !points_at(pair, t).empty();
        if (any) {
            EXPECT_TRUE(follow_points_may_show(a, b, t)) << t;
        }
        if (t < 200 || t > 1800) {
            EXPECT_FALSE(follow_points_may_show(a, b, t)) << t;
        }
    }
    // The next object before the first one's end (a broken map) still keeps its points.
    b.start_time = 500;
    ASSERT_TRUE(follow_point_pair(a, b, pair));
    for (double t = -500; t <= 2000; t += 10)
        if (!points_at(pair, t).empty()) {
            EXPECT_TRUE(follow_points_may_show(a, b, t)) << t;
        }
}

TEST(FollowPoints, FarApartVisitsOnlyTheStepsInView) {
    // Opposite corners of the reader's range, 100 s apart: about 11,600 steps on the line, of which
    // the 1.1 s window (pre + fade) holds some 130.
    GameObject a, b;
    a.end_position = {-131072, -131072};
    b.position = {131072, 131072};
    a.end_time = 1000;
    b.start_time = 101000;
    a.preempt = 450;
    b.fade_in = 300;
    FollowPointPair pair;
    ASSERT_TRUE(follow_point_pair(a, b, pair));
    for (const double t : {0.0, 1000.0, 1500.0, 37345.6, 100999.0, 101300.0, 101301.0, 200000.0}) {
        std::uint64_t visited = 0;
        const auto got = points_at(pair, t, &visited);
        const auto want = every_step_at(pair, t);
        ASSERT_EQ(got.size(), want.size()) << t;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].position.x, want[i].position.x) << t;
            EXPECT_EQ(got[i].alpha, want[i].alpha) << t;
        }
        EXPECT_LE(visited, 140u) << t;
    }
    // Both objects at the same time: every point has the same moment; all show or none.
    b.start_time = 1000;
    ASSERT_TRUE(follow_point_pair(a, b, pair));
    EXPECT_EQ(points_at(pair, 1000).size(), every_step_at(pair, 1000).size());
    EXPECT_GT(points_at(pair, 1000).size(), 10000u);
    std::uint64_t visited = 1;
    EXPECT_TRUE(points_at(pair, 5000, &visited).empty());
    EXPECT_EQ(visited, 0u);
}

TEST(FollowPoints, FrameCountsFollowTheSetting) {
    // Two circles 200 px apart in one combo, then a new combo 200 px on.
    const auto text = quillon::testing::map_text("0,0,1000,1,0\n200,0,1500,1,0\n400,0,2000,5,0");
    auto model = GameModel::build(text, 0, false, false);
    ASSERT_TRUE(model) << model.error().message();
    TextureAtlas atlas;
    const skin::Skin skin;
    Scene scene(*model, 1024, 768);
    DrawBatch batch;
    Snapshot s;
    s.time = 1250;
    scene.draw(*model, {atlas, skin}, s, batch);
    EXPECT_GT(scene.counts.follow_points, 0u);
    const auto first = scene.counts.follow_points;
    // Past the first pair's window only the broken chain would remain: nothing.
    s.time = 1900;
    scene.draw(*model, {atlas, skin}, s, batch);
    EXPECT_EQ(scene.counts.follow_points, 0u);
    scene.follow_points = false;
    s.time = 1250;
    scene.draw(*model, {atlas, skin}, s, batch);
    EXPECT_EQ(scene.counts.follow_points, 0u);
    EXPECT_GT(first, 0u);
}

JudgementMark mark(HitResult r, double time = 5000, Vec2 at = {100.7f, 200.2f}, bool small = false) {
    JudgementMark m;
    m.time = time;
    m.position = at;
    m.result = to_byte(r);
    m.small = small;
    return m;
}

TEST(HitParticles, SeedsAndFirstDraws) {
    // (1234500 µs) xor (100 << 16) xor (200 << 32), or 1; the draws worked out by hand from the
    // generator's constants.
    EXPECT_EQ(particle_seed(1234.5, 100.7f, 200.2f), 0xc80076d645ull);
    Mmix first(0xc80076d645ull);
    EXPECT_NEAR(first.next(), 0.773053276246904, 1e-15);
    EXPECT_NEAR(first.next(), 0.7199872316420018, 1e-15);
    // Negative and NaN inputs truncate to 0; only y remains.
    EXPECT_EQ(particle_seed(-5, -3, 7), 0x700000001ull);
    EXPECT_EQ(particle_seed(nan, static_cast<float>(nan), 0), 1u);
    Mmix second(0x700000001ull);
    EXPECT_NEAR(second.next(), 0.5173021496819807, 1e-15);
    EXPECT_NEAR(second.next(), 0.552097801841841, 1e-15);
    EXPECT_EQ(miss_tilt_seed(-1), 1u);
}

TEST(HitParticles, WhichMarksBurst) {
    struct Case {
        JudgementMark m;
        double age;
        std::size_t rings;
    };
    // Only Meh, Ok and Good of whole objects, in their first second; the built-in skin shows
    // nothing for Great and Perfect.
    for (const Case& c : {Case{mark(HitResult::Meh), 0, 3}, Case{mark(HitResult::Ok), 500, 4},
                          Case{mark(HitResult::Good), 1000, 4}, Case{mark(HitResult::Good), 1001, 0},
                          Case{mark(HitResult::Good), -1, 0}, Case{mark(HitResult::Great), 100, 0},
                          Case{mark(HitResult::Perfect), 100, 0}, Case{mark(HitResult::Miss), 100, 0},
                          Case{mark(HitResult::Good, 5000, {0, 0}, true), 100, 0},
                          Case{mark(HitResult::LargeTickHit), 100, 0}}) {
        std::array<ParticleRing, max_particle_rings> rings;
        EXPECT_EQ(hit_particle_burst(c.m, c.m.time + c.age, rings), c.rings) << int{c.m.result} << " " << c.age;
    }
}

TEST(HitParticles, SameBurstOnEveryFrame) {
    const JudgementMark m = mark(HitResult::Ok, 1234.5);
    std::array<ParticleRing, max_particle_rings> a, b, c;
    ASSERT_EQ(hit_particle_burst(m, 1300, a), 4u);
    ASSERT_EQ(hit_particle_burst(m, 1300, b), 4u);
    ASSERT_EQ(hit_particle_burst(m, 1900, c), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(a[i].offset, b[i].offset);
        // Later frames move each ring outwards along the same direction and fade it.
        const double la = std::hypot(a[i].offset.x, a[i].offset.y), lc = std::hypot(c[i].offset.x, c[i].offset.y);
        EXPECT_GT(lc, la);
        EXPECT_NEAR(a[i].offset.x / la, c[i].offset.x / lc, 1e-5);
        EXPECT_NEAR(a[i].offset.y / la, c[i].offset.y / lc, 1e-5);
        EXPECT_LT(c[i].colour.a, a[i].colour.a);
        EXPECT_EQ(a[i].radius, 7.0f);
    }
    // The first ring from the first two draws of the mark's own generator.
    Mmix random(particle_seed(m.time, m.position.x, m.position.y));
    const double angle = 2 * M_PI * random.next();
    const double burst = 0.3 + 0.7 * (1 + std::pow(std::min(65.5 / 600, 1.0) - 1, 5));
    const double distance = (0.5 * random.next() + 0.5) * 31.2 * burst;
    EXPECT_NEAR(a[0].offset.x, std::cos(angle) * distance, 1e-4);
    EXPECT_NEAR(a[0].offset.y, std::sin(angle) * distance, 1e-4);
    EXPECT_NEAR(a[0].colour.a, std::pow(1 - 65.5 / 1000, 5), 1e-6);
}

TEST(Judgements, WordsAndColours) {
    struct Case {
        HitResult r;
        const char* word;
        int rgb[3];
    };
    for (const Case& c : {Case{HitResult::Miss, "MISS", {255, 0, 0}}, Case{HitResult::Meh, "MEH", {255, 204, 34}},
                          Case{HitResult::Ok, "OK", {136, 179, 0}}, Case{HitResult::Good, "GOOD", {179, 217, 68}},
                          Case{HitResult::Great, "GREAT", {102, 204, 255}},
                          Case{HitResult::Perfect, "PERFECT", {102, 204, 255}},
                          Case{HitResult::LargeTickMiss, "SLIDER BREAK", {255, 0, 0}},
                          Case{HitResult::LargeTickHit, "L TICK", {102, 204, 255}},
                          Case{HitResult::SmallTickMiss, "", {153, 238, 255}},
                          Case{HitResult::SmallTickHit, "S TICK", {102, 204, 255}},
                          Case{HitResult::SliderTailHit, "", {102, 204, 255}},
                          Case{HitResult::SmallBonus, "S BONUS", {153, 238, 255}},
                          Case{HitResult::LargeBonus, "L BONUS", {153, 238, 255}},
                          Case{HitResult::IgnoreMiss, "SLIDER BREAK", {255, 0, 0}},
                          Case{HitResult::IgnoreHit, "", {153, 238, 255}}, Case{static_cast<HitResult>(200), "", {153, 238, 255}}}) {
        EXPECT_EQ(judgement_word(to_byte(c.r)), c.word) << int{to_byte(c.r)};
        const Colour col = judgement_colour(to_byte(c.r));
        EXPECT_EQ(col, (Colour{c.rgb[0] / 255.0f, c.rgb[1] / 255.0f, c.rgb[2] / 255.0f, 1})) << int{to_byte(c.r)};
    }
}

TEST(Judgements, WordMotion) {
    struct Case {
        HitResult r;
        double age;
        double size, sink, alpha;  // alpha 0: not drawn
    };
    // A miss shrinks from 1.6 × in 100 ms and sinks; a Good grows slowly towards 1.2 × over
    // 1.8 s while it fades out in 800 ms.
    for (const Case& c : {Case{HitResult::Miss, 0, 1.6, 0, 1}, Case{HitResult::Miss, 50, 1.45, 100 * std::pow(50.0 / 800, 5), 1 - 50.0 / 800},
                          Case{HitResult::Miss, 100, 1.0, 100 * std::pow(0.125, 5), 0.875},
                          Case{HitResult::Miss, 400, 1.0, 3.125, 0.5}, Case{HitResult::Good, 0, 1.0, 0, 1},
                          Case{HitResult::Good, 400, 1.1430743958407423, 0, 0.5},
                          Case{HitResult::Good, 800, 0, 0, 0}, Case{HitResult::Good, -1, 0, 0, 0}}) {
        const auto look = judgement_word_look(to_byte(c.r), c.age);
        ASSERT_EQ(look.has_value(), c.alpha > 0) << int{to_byte(c.r)} << " " << c.age;
        if (!look) continue;
        EXPECT_NEAR(look->size, c.size, 1e-12) << c.age;
        EXPECT_NEAR(look->sink, c.sink, 1e-12) << c.age;
        EXPECT_NEAR(look->alpha, c.alpha, 1e-12) << c.age;
    }
    // Nested parts: a disc that settles from 1.4 × in 150 ms and fades over 600 ms.
    struct Disc {
        double age, radius, alpha;
    };
    for (const Disc& d : {Disc{0, 1.4, 1}, Disc{75, 1.4 - 0.4 * 0.75, 0.875}, Disc{150, 1.0, 0.75}, Disc{600, 1.0, 0}}) {
        const auto look = judgement_disc_look(d.age);
        ASSERT_TRUE(look) << d.age;
        EXPECT_NEAR(look->radius, d.radius, 1e-12) << d.age;
        EXPECT_NEAR(look->alpha, d.alpha, 1e-12) << d.age;
    }
    EXPECT_FALSE(judgement_disc_look(600.5));
}

TEST(Judgements, SkinImages) {
    struct Slot {
        HitResult r;
        std::optional<std::size_t> slot;
    };
    for (const Slot& s : {Slot{HitResult::Miss, 0}, Slot{HitResult::LargeTickMiss, 0}, Slot{HitResult::IgnoreMiss, 0},
                          Slot{HitResult::Meh, 1}, Slot{HitResult::Ok, 2}, Slot{HitResult::Good, 2},
                          Slot{HitResult::Great, 3}, Slot{HitResult::Perfect, 3}, Slot{HitResult::SmallTickHit, std::nullopt},
                          Slot{HitResult::LargeBonus, std::nullopt}})
        EXPECT_EQ(judgement_image_slot(to_byte(s.r)), s.slot) << int{to_byte(s.r)};

    struct Pop {
        HitResult r;
        double age;
        std::size_t frames;
        double scale, alpha;  // alpha 0: not drawn
    };
    for (const Pop& p : {Pop{HitResult::Great, 0, 1, 0.6, 0}, Pop{HitResult::Great, 60, 1, 0.6 + 0.5 * 60 / 96, 0.5},
                         Pop{HitResult::Great, 108, 1, 1.0, 0.9}, Pop{HitResult::Great, 132, 1, 0.975, 1},
                         Pop{HitResult::Great, 144, 1, 1.0, 1}, Pop{HitResult::Great, 800, 1, 1.0, 0.5},
                         Pop{HitResult::Great, 1100, 1, 0, 0},
                         // An animation of several frames plays at scale 1.
                         Pop{HitResult::Great, 60, 5, 1.0, 0.5},
                         Pop{HitResult::LargeTickMiss, 50, 1, 1.2 - 0.2 * 0.25, 50.0 / 120},
                         Pop{HitResult::LargeTickMiss, 550, 1, 1.0, 0.5}, Pop{HitResult::LargeTickMiss, 850, 1, 0, 0},
                         Pop{HitResult::Miss, 50, 1, 1.6 - 0.6 * 0.25, 50.0 / 120}}) {
        const auto look = judgement_image_look(to_byte(p.r), p.age, p.frames, 1.0, 5000);
        ASSERT_EQ(look.has_value(), p.alpha > 0) << int{to_byte(p.r)} << " " << p.age;
        if (!look) continue;
        EXPECT_NEAR(look->scale, p.scale, 1e-12) << int{to_byte(p.r)} << " " << p.age;
        EXPECT_NEAR(look->alpha, p.alpha, 1e-12) << int{to_byte(p.r)} << " " << p.age;
        EXPECT_EQ(look->rotation, 0.0);
        EXPECT_EQ(look->fall, 0.0);
    }
}

TEST(Judgements, SkinMissFallsAndTiltsItsOwnWay) {
    const std::uint8_t miss = to_byte(HitResult::Miss);
    // Version 1.0 keeps the miss upright and in place.
    EXPECT_EQ(judgement_image_look(miss, 500, 1, 1.0, 1000)->rotation, 0.0);
    // Above 1.0 it starts 5 units up and falls 80 × x²; its angle r = 17.2 v − 8.6 comes from
    // one draw seeded by its time: 2.998… for 1000 ms, 7.316… for 2000 ms.
    const auto first = judgement_image_look(miss, 0.0, 1, 2.0, 1000);
    ASSERT_FALSE(first);  // alpha 0 at age 0
    const auto at550 = judgement_image_look(miss, 550, 1, 2.0, 1000);
    ASSERT_TRUE(at550);
    EXPECT_NEAR(at550->fall, 80 * 0.25 - 5, 1e-12);
    const double late = (550 - 120) / 980.0;
    EXPECT_NEAR(at550->rotation, 2.9980407731598433 * (1 + late * late), 1e-9);
    const auto other = judgement_image_look(miss, 550, 1, 2.0, 2000);
    EXPECT_NEAR(other->rotation, 7.31688380498294 * (1 + late * late), 1e-9);
    // The same miss tilts by the same angle on every frame: the ratio to its curve holds.
    for (const double age : {130.0, 300.0, 900.0}) {
        const auto look = judgement_image_look(miss, age, 1, 2.0, 1000);
        ASSERT_TRUE(look);
        const double l = (age - 120) / 980.0;
        EXPECT_NEAR(look->rotation / (1 + l * l), 2.9980407731598433, 1e-9) << age;
    }
}

} // namespace
} // namespace quillon::scene::feedback_test
