/*
 * Checks what a compiled sprite looks like at a given time: whether it is shown, the value of each
 * channel and which flags are on. Most cases build a one-sprite script, compile it and compare the
 * sampled state with values worked out by hand; one builds the timeline directly to hold durations
 * a script cannot give. The easing curves have their own table. The last test generates random
 * command lists and compares the sampled state with two plain walks over the same lists, which
 * serve as the reference for the bisecting lookup.
 */
#include "tarnwick/storyboard/easing.hpp"
#include "tarnwick/storyboard/parser.hpp"
#include "tarnwick/storyboard/timeline.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>

namespace {

using namespace tarnwick::storyboard;

// Goes through the real parser and compiler, so the channel lists are already sorted and the
// visible window is set. The body must hold indented command lines that each end in a newline. The
// position given here is what a channel without commands falls back to.
SpriteTimeline sprite(const std::string& body, float x = 10, float y = 20) {
    auto c = compile_timelines(parse_text("Sprite,Foreground,Centre,a.png," + std::to_string(x) + "," +
                                          std::to_string(y) + "\n" + body));
    return c.sprites.at(0);
}

// value() throws when the sprite is hidden, so a time outside the window fails the test instead of
// reading an empty state.
float alpha_at(const SpriteTimeline& s, float t) { return s.state_at(t).value().alpha; }

TEST(StoryboardState, VisibilityWindowAndGrace) {
    auto s = sprite(" F,0,1000,2000,1\n");
    struct Case { float t; bool shown; };
    // The fade gives the window 1000 to 2000. Nothing is added before it, but one millisecond of
    // grace follows: 2001 is still shown and 2001.5 is not. NaN counts as outside.
    const Case cases[] = {{999.9f, false}, {1000, true}, {2001, true}, {2001.5f, false},
                          {std::numeric_limits<float>::quiet_NaN(), false}};
    for (const auto& c : cases) EXPECT_EQ(s.state_at(c.t).has_value(), c.shown) << c.t;
    s.always_visible = true;
    EXPECT_TRUE(s.state_at(-5000));
    EXPECT_TRUE(s.state_at(1e9f));
}

TEST(StoryboardState, NumericChannels) {
    struct Case {
        std::string body;
        float t;
        float alpha;
    };
    // Of two overlapping fades the one that began last decides: at 1600 the second is a tenth of
    // the way from 1 to 0 and gives 0.9, while at 1400 only the first has begun and gives 0.4. In
    // the rows with an empty end time, the fade at 3000 keeps the sprite visible at 2000. Easing 2
    // squares the progress, so 0.5 gives 0.25.
    const Case cases[] = {
        {" F,0,1000,2000,0,1\n", 1000, 0},
        {" F,0,1000,2000,0,1\n", 1500, 0.5f},
        {" F,0,1000,2000,0,1\n", 2000.5f, 1},
        {" F,0,1000,2000,0,1\n F,0,1500,2500,1,0\n", 1600, 0.9f},
        {" F,0,1000,2000,0,1\n F,0,1500,2500,1,0\n", 1400, 0.4f},
        {" F,0,1000,,0.3,0.7\n F,0,3000,4000,1\n", 1000, 0.7f}, // zero length: end value from its start
        {" F,0,1000,,0.3,0.7\n F,0,3000,4000,1\n", 2000, 0.7f}, // held until the next begins
        {" F,0,1000,2000,0,2\n", 1750, 0.5f},                   // 1.5 wraps to 0.5
        {" F,0,1000,2000,0,2\n", 2000, 0.0f},                   // 2 wraps to 0
        {" F,0,1000,2000,-1,0\n", 1000, -1.0f},                 // below 0 is left alone
        {" F,2,1000,2000,0,1\n", 1500, 0.25f},                  // easing: in
    };
    for (const auto& c : cases) EXPECT_FLOAT_EQ(alpha_at(sprite(c.body), c.t), c.alpha) << c.body << " @" << c.t;
}

TEST(StoryboardState, DefaultsAndFirstStartValues) {
    const auto s = sprite(" M,0,1000,2000,100,200,300,400\n V,0,1000,2000,2,3,4,5\n R,0,1000,2000,1,2\n"
                          " C,0,1000,2000,0,255,0,255,0,255\n",
                          7, 8);
    // Before the first commands begin they show their start values; halfway, the midpoints.
    EXPECT_EQ(s.state_at(1000).value(), (SpriteState{100, 200, 2, 3, 1, {0, 1, 0}, 1, false, false, false}));
    // Colour values come as a start triple and an end triple, here 0, 1, 0 towards 1, 0, 1, so
    // each component is 0.5 halfway. Alpha is 1 because the script has no fade.
    EXPECT_EQ(s.state_at(1500).value(), (SpriteState{200, 300, 3, 4, 1.5f, {0.5f, 0.5f, 0.5f}, 1, false, false, false}));

    // With only a fade, each other channel shows its default: the sprite's own position, scale 1,
    // no rotation, white and no flags.
    const auto plain = sprite(" F,0,1000,2000,1\n", 7, 8).state_at(1500).value();
    EXPECT_EQ(plain, (SpriteState{7, 8, 1, 1, 0, {1, 1, 1}, 1, false, false, false}));
    // MX before M: the x list's first command is MX.
    const auto mx = sprite(" MX,0,500,600,50,60\n MY,0,100,200,5,6\n", 7, 8).state_at(550).value();
    // At 550 the MX command is halfway from 50 to 60. The MY command ended at 200, so y holds its
    // end value 6 and does not return to the sprite's own 8.
    EXPECT_EQ(mx.x, 55.0f);
    EXPECT_EQ(mx.y, 6.0f);
}

TEST(StoryboardState, Flags) {
    struct Case {
        std::string body;
        float t;
        bool flip_h;
    };
    // A flag command whose start equals its end applies for good, and as the first of its list
    // also before its start. One with a real length applies from start to end, both included, and
    // is off outside. The long fade is there only to keep the sprite visible at the sampled times.
    const std::string held = " F,0,0,9000,1\n P,0,5000,5000,H\n";
    const std::string span = " F,0,0,9000,1\n P,0,3000,4000,H\n";
    const Case cases[] = {
        {held, 0, true}, {held, 4999, true}, {held, 8000, true},
        {span, 2999, false}, {span, 3000, true}, {span, 4000, true}, {span, 4000.5f, false},
    };
    for (const auto& c : cases) EXPECT_EQ(sprite(c.body).state_at(c.t).value().flip_h, c.flip_h) << c.body << c.t;
    // At 350 the V span ended at 200 and is off. The A command has an empty end time, so it has no
    // length and stays on from 300.
    const auto s = sprite(" F,0,0,9000,1\n P,0,100,200,V\n P,0,300,,A\n").state_at(350).value();
    EXPECT_FALSE(s.flip_v);
    EXPECT_TRUE(s.additive);
}

TEST(StoryboardEasing, EndsAndMidpoints) {
    // f(0.5) for every easing, computed from the curves' definitions.
    const float mid[36] = {
        0.5f,        0.75f,       0.25f,        0.25f,       0.75f,       0.5f,       0.125f,      0.875f,
        0.5f,        0.0625f,     0.9375f,      0.5f,        0.03125f,    0.96875f,   0.5f,        0.29289322f,
        0.70710678f, 0.5f,        0.030761719f, 0.96923828f, 0.5f,        0.1339746f, 0.8660254f,  0.5f,
        -0.01538086f, 1.0153809f, 0.98413086f,  1.0273074f,  0.5f,        -0.0876975f, 1.0876975f, 0.5f,
        0.23437499f, 0.76562501f, 0.5f,         0.99951172f,
    };
    for (std::uint32_t e = 0; e < 36; ++e) {
        EXPECT_NEAR(apply_easing(e, 0), 0.0f, 1e-6f) << e;
        EXPECT_NEAR(apply_easing(e, 1), 1.0f, 1e-6f) << e;
        EXPECT_NEAR(apply_easing(e, 0.5f), mid[e], 2e-4f) << e;
        // Progress is clamped to the range 0 to 1 before the curve is applied, so values outside
        // give the same result as the nearest end.
        EXPECT_EQ(apply_easing(e, -3), apply_easing(e, 0)) << e;
        EXPECT_EQ(apply_easing(e, 7), apply_easing(e, 1)) << e;
    }
    // An easing number past the table is treated as linear, so a bad number in a script cannot
    // index outside it.
    EXPECT_EQ(apply_easing(36, 0.3f), 0.3f);
    EXPECT_EQ(apply_easing(4000000000u, 0.3f), 0.3f);
    // The same curve explains the last entry of the table: at 0.5 it is 1 - 0.5^11, about 0.9995.
    EXPECT_FLOAT_EQ(apply_easing(35, 0.3f), 1 - std::pow(0.7f, 11.0f));
    EXPECT_EQ(apply_easing(0, std::numeric_limits<float>::quiet_NaN()), 0.0f);
}

TEST(StoryboardState, TinyAndBrokenDurations) {
    SpriteTimeline s;
    // The timeline is filled by hand and has no computed window, so it has to be forced visible to
    // be sampled.
    s.always_visible = true;
    StoryboardCommand f;
    f.kind = CommandKind::Fade;
    f.values = {0, 1};
    f.start_time = 100;
    f.end_time = std::numeric_limits<float>::quiet_NaN(); // only a hand-built command can carry this
    s.alpha_commands.push_back(f);
    // The divisor is floored, so the progress clamps to the end instead of turning NaN.
    EXPECT_EQ(s.state_at(100.5f)->alpha, 1.0f);
    s.alpha_commands[0].end_time = 50; // negative duration
    // With start 100 and end 50, time 75 is before the start and shows the start value. At 100 the
    // command has begun and is already past its end, so the end value applies at once.
    EXPECT_EQ(s.state_at(75)->alpha, 0.0f);
    EXPECT_EQ(s.state_at(100)->alpha, 1.0f);
}

// The state of one sprite by walking each list from its start, as a reference for bisection.
float walk(const std::vector<StoryboardCommand>& list, float t, float fallback, int s0, int e0, int s1, int e1) {
    // Move and vector scale carry both axes in one command, stored as start x, start y, end x, end
    // y. One axis therefore reads slots 0 and 2, the other 1 and 3, while single-value commands
    // use 0 and 1. The caller passes both pairs, since one list can mix the two shapes.
    auto slots = [&](const StoryboardCommand& c) {
        const bool two = c.kind == CommandKind::Move || c.kind == CommandKind::VectorScale;
        return std::pair{two ? s1 : s0, two ? e1 : e0};
    };
    // Before the first command begins, its start value already applies. The fallback is used only
    // for an empty list.
    float v = list.empty() ? fallback : list.front().values[slots(list.front()).first];
    for (const auto& c : list) {
        // Relies on the list being sorted by start time: the first later command ends the walk,
        // and the last one that has begun decides the value.
        if (c.start_time > t) break;
        const auto [s, e] = slots(c);
        // The end is tested before the start, so a command of zero length gives its end value at
        // the very moment it begins.
        if (t >= c.end_time) v = c.values[e];
        else if (t <= c.start_time) v = c.values[s];
        else v = c.values[s] + (c.values[e] - c.values[s]) *
                                   apply_easing(c.easing, (t - c.start_time) / std::fmax(c.end_time - c.start_time, 1e-6f));
    }
    return v;
}

bool walk_flag(const std::vector<StoryboardCommand>& list, float t) {
    // Before anything has begun, the flag is on only if the first command has no positive length.
    bool v = !list.empty() && list.front().start_time >= list.front().end_time;
    for (const auto& c : list) {
        if (c.start_time > t) break;
        // Each command that has begun replaces the result of the one before it. One with no
        // positive length stays on until another takes over.
        v = t <= c.end_time || c.end_time <= c.start_time;
    }
    return v;
}

TEST(StoryboardState, BisectionMatchesAWalk) {
    // A fixed seed makes each run use the same lists, so a failure can be repeated.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> time(0, 400);
    std::uniform_int_distribution<int> kind(0, 8);
    std::uniform_int_distribution<int> value(-3, 3);
    std::uniform_int_distribution<int> easing(0, 35);
    for (int round = 0; round < 40; ++round) {
        std::string body = " F,0,0,0,1\n";
        for (int i = 0; i < 60; ++i) {
            static const char* names[] = {"F", "M", "MX", "MY", "S", "V", "R", "C", "P"};
            const int k = kind(rng);
            // One command in three gets zero length because i % 3 is 0; the others last up to 100
            // or 200. With start times packed into 0 to 400, overlaps and equal starts are common,
            // and these are the hard cases for a bisection.
            const int a = time(rng), b = a + time(rng) / 4 * (i % 3);
            body += std::string(" ") + names[k] + "," + std::to_string(easing(rng)) + "," + std::to_string(a) + "," +
                    std::to_string(b);
            // Flag commands take a letter. The others get six numbers, enough for the widest kind,
            // a colour with start and end.
            if (k == 8) body += i % 2 ? ",H" : ",A";
            else for (int v = 0; v < 6; ++v) body += "," + std::to_string(value(rng) * 40 + 100);
            body += "\n";
        }
        auto s = sprite(body);
        // Sampling starts before time 0 and may run past the last command, where a normal window
        // would return no state.
        s.always_visible = true;
        for (float t = -10; t < 520; t += 3.7f) {
            const auto got = s.state_at(t);
            ASSERT_TRUE(got);
            // The comparison is exact, so the lookup and the walk must do the same float
            // arithmetic in the same order; rearranging the interpolation in one of them can break
            // this.
            EXPECT_EQ(got->x, walk(s.x_commands, t, s.x, 0, 1, 0, 2));
            EXPECT_EQ(got->y, walk(s.y_commands, t, s.y, 0, 1, 1, 3));
            EXPECT_EQ(got->scale_x, walk(s.scale_x_commands, t, 1, 0, 1, 0, 2));
            EXPECT_EQ(got->scale_y, walk(s.scale_y_commands, t, 1, 0, 1, 1, 3));
            EXPECT_EQ(got->rotation, walk(s.rotation_commands, t, 0, 0, 1, 0, 1));
            const float a = walk(s.alpha_commands, t, 1, 0, 1, 0, 1);
            // Alpha above 1 wraps to its fraction, so 1.5 becomes 0.5, while exactly 1 stays 1.
            // The walk knows nothing of this rule, so it is applied here.
            EXPECT_EQ(got->alpha, a > 1 ? std::fmod(a, 1.0f) : a);
            EXPECT_EQ(got->flip_h, walk_flag(s.flip_h_commands, t));
            EXPECT_EQ(got->additive, walk_flag(s.additive_commands, t));
        }
    }
}

} // namespace
