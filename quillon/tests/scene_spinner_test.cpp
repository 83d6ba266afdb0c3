// Spinners: the animation record's update, the alpha, the built-in intro and judged scale, the
// skin metre's flicker, the two bonus readouts and the SPINNER_DEBUG lines.

#include "quillon/scene/drawers.hpp"
#include "quillon/scene/scene.hpp"
#include "quillon/scene/spinner_looks.hpp"
#include "tools/testing/scoped_env.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quillon::scene::spinner_test {
namespace {

constexpr double frame_ms = 1000.0 / 60.0;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

GameObject spinner(double required = 3) {
    GameObject o;
    o.kind = ObjectKind::Spinner;
    o.index = 0;
    o.start_time = 1000;
    o.end_time = 3000;
    o.duration = 2000;
    o.preempt = 600;
    o.fade_in = 400;
    o.spins_required = required;
    return o;
}

Smoothing smoothing_for(double dt) {
    return {std::pow(0.99, dt), std::pow(0.985, dt), std::min(dt / 100.0, 1.0), std::exp2(-dt / 40.0)};
}

pellory::SnapshotSpinner state(float rotation, float turned, bool spinning = true) {
    return {0, rotation, turned, spinning};
}

TEST(SpinnerRecord, CompletionFromProgress) {
    struct Case {
        double required;
        float turned;
        bool completed;
    };
    // Required spins that are not a positive number count as done from the first frame.
    for (const Case& c : {Case{0, 0, true}, Case{-2, 0, true}, Case{nan, 0, true}, Case{3, 0, false},
                          Case{3, 1079, false}, Case{3, 1080, true}, Case{3, static_cast<float>(nan), false}}) {
        SpinnerAnim anim;
        update_spinner_anim(anim, spinner(c.required), state(0, c.turned), {}, smoothing_for(frame_ms), 1200);
        EXPECT_EQ(anim.completed, c.completed) << c.required << " " << c.turned;
        if (c.completed) {
            EXPECT_EQ(anim.completed_time, 1200);
        }
    }
    // A frame before the completion (after a seek back) does not count as completed.
    SpinnerAnim anim;
    update_spinner_anim(anim, spinner(0), state(0, 0), {}, smoothing_for(frame_ms), 1200);
    EXPECT_TRUE(anim.completed_at(1200));
    EXPECT_FALSE(anim.completed_at(1100));
}

TEST(SpinnerRecord, RpmOverTheLastWindowKeptAfterTheEnd) {
    const GameObject o = spinner(100);
    SpinnerAnim anim;
    const Smoothing sm = smoothing_for(frame_ms);
    // Ten turns a second is 600 rpm.
    double t = 1000;
    for (; t <= 3000; t += frame_ms) update_spinner_anim(anim, o, state(0, static_cast<float>((t - 1000) * 3.6)), {}, sm, t);
    EXPECT_NEAR(anim.rpm, 600.0, 0.5);
    ASSERT_FALSE(anim.rpm_history.empty());
    EXPECT_LE(anim.rpm_history.back().time - anim.rpm_history.front().time, rpm_window_ms);
    EXPECT_GT(anim.rpm_history.back().time - anim.rpm_history.front().time, rpm_window_ms - frame_ms);
    const double last = anim.rpm;
    // Past the end the rotation may stop or leap: the readout holds.
    for (const float turned : {0.0f, 100000.0f}) {
        t += frame_ms;
        update_spinner_anim(anim, o, state(0, turned), {}, sm, t);
        EXPECT_EQ(anim.rpm, last);
    }
}

TEST(SpinnerRecord, SmoothedValuesConvergeByTheirFactors) {
    const GameObject o = spinner(2);
    const double dt = 20;
    const Smoothing sm = smoothing_for(dt);
    SpinnerAnim anim;
    // Half done, spinning: the glow and angle head for their targets at 0.985^dt and 0.99^dt.
    update_spinner_anim(anim, o, state(90, 360), {}, sm, 1500);
    EXPECT_NEAR(anim.completion_glow, 1.0 - std::pow(0.985, dt), 1e-12);
    EXPECT_NEAR(anim.shown_angle, 90.0 - 90.0 * std::pow(0.99, dt), 1e-9);
    EXPECT_NEAR(anim.progress_shown, 0.1 + (0.5 * 0.88) * 0.2, 1e-6);
    EXPECT_NEAR(anim.progress_arc[0], 1.0 - std::exp2(-dt / 40), 1e-12);
    EXPECT_NEAR(anim.progress_arc[1], 0.075 * (1.0 - std::exp2(-dt / 40)), 1e-12);
    EXPECT_NEAR(anim.sweep[0], 0.31, 1e-12);
    EXPECT_TRUE(anim.flag_seen);
    EXPECT_EQ(anim.flag_seen_time, 1500);
    // Completed: the glow holds, the sweep opens towards (0.5, 0.044), the progress arc closes.
    const double glow = anim.completion_glow;
    double t = 1500;
    for (int i = 0; i < 200; ++i) update_spinner_anim(anim, o, state(0, 720, false), {}, sm, t += dt);
    // The completing frame already counts its new whole spin.
    EXPECT_TRUE(anim.spin_mark);
    EXPECT_EQ(anim.spin_mark_time, 1520);
    EXPECT_EQ(anim.completion_glow, glow);
    EXPECT_NEAR(anim.sweep[0], 0.5, 1e-9);
    EXPECT_NEAR(anim.sweep[1], 0.044, 1e-9);
    EXPECT_NEAR(anim.progress_arc[0], 0.0, 1e-9);
    EXPECT_NEAR(anim.progress_shown, 0.98, 1e-6);
    // Each new whole spin after completion marks a pulse; the count never goes back.
    update_spinner_anim(anim, o, state(0, 1080), {}, sm, t += dt);
    EXPECT_TRUE(anim.spin_mark);
    EXPECT_EQ(anim.spin_mark_time, t);
    update_spinner_anim(anim, o, state(0, 0), {}, sm, t += dt);
    EXPECT_EQ(anim.full_spins, 3);
}

TEST(SpinnerRecord, BonusTotalsAndMax) {
    const GameObject o = spinner(1);
    const std::vector<SpinnerBonusMark> marks = {{0, 2000, true}, {1, 2100, true}, {0, 2200, false}};
    const Smoothing sm = smoothing_for(frame_ms);
    SpinnerAnim anim;
    struct Step {
        double t;
        std::uint64_t shown;
        std::uint8_t state;
        double since;
    };
    // Another spinner's mark never counts; the state says whether all of this one's are reached.
    for (const Step& s : {Step{1900, 0, bonus_none, 0}, Step{2050, 50, bonus_some_reached, 2050},
                          Step{2150, 50, bonus_some_reached, 2050}, Step{2250, 60, bonus_all_reached, 2250}}) {
        update_spinner_anim(anim, o, state(0, 720), marks, sm, s.t);
        EXPECT_EQ(anim.bonus_shown, s.shown) << s.t;
        EXPECT_EQ(anim.bonus_state, s.state) << s.t;
        EXPECT_EQ(anim.bonus_time, s.since) << s.t;
    }
    const auto max = builtin_spinner_bonus(anim, 2250);
    ASSERT_TRUE(max);
    EXPECT_TRUE(max->max);
    EXPECT_DOUBLE_EQ(max->size_factor, 1.5);
    EXPECT_FALSE(builtin_spinner_bonus(anim, 2250 + 1500));

    // Before everything is reached the built-in text is the points, shrinking from 1.5.
    SpinnerAnim part;
    part.flag_seen = true;
    part.bonus_state = bonus_some_reached;
    part.bonus_shown = 50;
    part.bonus_time = 2000;
    const auto points = builtin_spinner_bonus(part, 3000);
    ASSERT_TRUE(points);
    EXPECT_FALSE(points->max);
    EXPECT_DOUBLE_EQ(points->size_factor, 1.0);
    EXPECT_NEAR(points->fade, 1.0 - 1000.0 / 1500.0, 1e-12);
    part.flag_seen = false;
    EXPECT_FALSE(builtin_spinner_bonus(part, 3000));
}

TEST(SpinnerLooks, SkinBonusScale) {
    SpinnerAnim anim;
    anim.bonus_shown = 60;
    anim.bonus_time = 1000;
    struct Case {
        std::uint8_t state;
        double age;
        double scale;  // < 0: not drawn
        double alpha;
    };
    // All reached: 1.4 up to 1.8 over 1 s, gone after 500 ms; else 1.25 down to 0.8 over 800 ms.
    for (const Case& c : {Case{bonus_all_reached, 0, 1.4, 1}, Case{bonus_all_reached, 250, 1.4 + 0.4 * 0.4375, 0.25},
                          Case{bonus_all_reached, 450, 1.4 + 0.4 * 0.45 * 1.55, 0.01}, Case{bonus_all_reached, 500, -1, 0},
                          Case{bonus_some_reached, 0, 1.25, 1},
                          Case{bonus_some_reached, 400, 1.25 - 0.45 * 0.75, 0.25}, Case{bonus_some_reached, 800, -1, 0},
                          Case{bonus_none, 0, -1, 0}}) {
        anim.bonus_state = c.state;
        const auto look = skin_spinner_bonus(anim, 1000 + c.age);
        ASSERT_EQ(look.has_value(), c.scale >= 0) << int{c.state} << " " << c.age;
        if (!look) continue;
        EXPECT_NEAR(look->scale, c.scale, 1e-12) << int{c.state} << " " << c.age;
        EXPECT_NEAR(look->alpha, c.alpha, 1e-12) << int{c.state} << " " << c.age;
    }
    anim.bonus_shown = 0;
    anim.bonus_state = bonus_some_reached;
    EXPECT_FALSE(skin_spinner_bonus(anim, 1000));
}

TEST(SpinnerLooks, AlphaOverTheJudgement) {
    GameObject o = spinner();
    o.judgement = {3000, pellory::to_byte(pellory::HitResult::Great)};
    struct Case {
        double t;
        bool skin;
        bool hidden;
        double alpha;  // < 0: skipped
    };
    for (const Case& c : {Case{399, false, false, -1}, Case{400, false, false, 1}, Case{3000, false, false, 1},
                          Case{3120, false, false, 0.5}, Case{3240, false, false, -1}, Case{3400, false, false, -1},
                          Case{3401, false, false, -1},
                          // A skin folder fades the spinner in over its fade-in before the start.
                          Case{800, true, false, 0.5}, Case{1000, true, false, 1},
                          // Hidden fades it after the end over 0.3 × preempt.
                          Case{3090, false, true, 0.625 * 0.5}}) {
        const auto a = spinner_alpha(o, c.t, c.skin, c.hidden);
        ASSERT_EQ(a.has_value(), c.alpha >= 0) << c.t;
        if (a) {
            EXPECT_NEAR(*a, c.alpha, 1e-12) << c.t;
        }
    }
}

TEST(SpinnerLooks, ElapsedIntroAndJudgedScale) {
    GameObject o = spinner();
    EXPECT_DOUBLE_EQ(spinner_elapsed(o, 2000), 0.5);
    // A duration that is not positive is at the end from the start on.
    for (const double d : {0.0, -50.0, nan}) {
        o.duration = d;
        EXPECT_EQ(spinner_elapsed(o, 999), 0.0) << d;
        EXPECT_EQ(spinner_elapsed(o, 1000), 1.0) << d;
    }
    o = spinner();
    struct Case {
        double t, hub, disc;
    };
    // Appear 400: nothing until 700, (0.3, 0.2) from 850, (0.8, 1.0) from 1300.
    for (const Case& c : {Case{699, 0, 0}, Case{850, 0.3, 0.2}, Case{1000, 0.3, 0.2}, Case{1300, 0.8, 1.0},
                          Case{775, 0.3 * (1 - std::pow(0.5, 5)), 0.2 * (1 - std::pow(0.5, 5))}}) {
        const SpinnerIntro intro = spinner_intro(o, c.t);
        EXPECT_NEAR(intro.hub, c.hub, 1e-12) << c.t;
        EXPECT_NEAR(intro.disc, c.disc, 1e-12) << c.t;
    }
    o.judgement = {3000, pellory::to_byte(pellory::HitResult::Great)};
    EXPECT_DOUBLE_EQ(spinner_judged_scale(o, 1.0, 3160).scale, 1.0 + 0.2 * 0.75);
    EXPECT_DOUBLE_EQ(spinner_judged_scale(o, 1.0, 3320).extra_degrees, 180.0);
    o.judgement.result = pellory::to_byte(pellory::HitResult::Miss);
    EXPECT_DOUBLE_EQ(spinner_judged_scale(o, 1.0, 3160).scale, 1.0 - 0.2 * 0.25);
    EXPECT_DOUBLE_EQ(spinner_judged_scale(o, 1.0, 3160).extra_degrees, 0.0);
    EXPECT_DOUBLE_EQ(spinner_judged_scale(o, 1.0, 2999).scale, 1.0);
}

TEST(SpinnerLooks, MetreFlicker) {
    struct Case {
        double t, v;
        bool blink;
        int bars;
    };
    // With blinking the next bar shows when (v mod 10) / 10 is above the flicker fraction
    // ((whole ms × 0x9e3779b1 + whole v) mod 2^64 mod 1000) / 1000: 0.055 at 1000 ms and v 55,
    // 0.816 at 1001 ms, 0.008 at 10^13 + 1 ms after the product wraps.
    for (const Case& c : {Case{1000, 55, true, 6}, Case{1001, 55, true, 5}, Case{1e13 + 1, 55, true, 6},
                          Case{1001, 5, true, 0}, Case{1000, 9.5, true, 1}, Case{1000, 0, true, 0},
                          // A negative time counts as 0 ms: fraction 0.055 again.
                          Case{-5, 55, true, 6}, Case{nan, 55, true, 6},
                          // Without blinking, whole tens only, up to all ten; with it v stops at 99.
                          Case{1000, 55, false, 5}, Case{1000, 100, false, 10}, Case{1000, 100, true, 10},
                          Case{1005, 100, true, 9}}) {
        EXPECT_EQ(spinner_metre_bars(c.t, c.v, c.blink), c.bars) << c.t << " " << c.v << " " << c.blink;
    }
}

} // namespace
} // namespace quillon::scene::spinner_test
