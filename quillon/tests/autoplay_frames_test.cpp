// The automatic player's frames on small hand-made object lists: where the cursor waits, how it
// moves, which key it presses and when it lets go. The end-to-end play on real maps only shows that
// the judge is satisfied; these pin the frames themselves.

#include "quillon/autoplay.hpp"
#include "tarnwick/path.hpp"
#include "tarnwick/process.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

// The grid the player lays its frames on: sixty per second.
constexpr double autoplay_frames_step = 1000.0 / 60.0;

enum class AutoplayFramesKey { Up, Key1, Key2 };

AutoplayFramesKey autoplay_frames_key(const pellory::ReplayFrame& f) {
    EXPECT_FALSE(f.key1 && f.key2) << "both keys at " << f.time;
    EXPECT_FALSE(f.flag) << "flag set at " << f.time;
    if (f.key1) return AutoplayFramesKey::Key1;
    if (f.key2) return AutoplayFramesKey::Key2;
    return AutoplayFramesKey::Up;
}

const char* autoplay_frames_key_name(AutoplayFramesKey k) {
    switch (k) {
        case AutoplayFramesKey::Up: return "Up";
        case AutoplayFramesKey::Key1: return "Key1";
        case AutoplayFramesKey::Key2: return "Key2";
    }
    return "?";
}

struct AutoplayFramesWant {
    double time;
    float x;
    float y;
    AutoplayFramesKey key;
};

// Times are compared exactly (they are whole milliseconds or exact grid points); positions with a
// tolerance, since they come out of f32 arithmetic.
void autoplay_frames_expect(const pellory::ReplayFrame& got, const AutoplayFramesWant& want,
                            float tolerance = 1e-3f) {
    EXPECT_EQ(got.time, want.time);
    EXPECT_NEAR(got.x, want.x, tolerance) << "at " << want.time;
    EXPECT_NEAR(got.y, want.y, tolerance) << "at " << want.time;
    EXPECT_STREQ(autoplay_frames_key_name(autoplay_frames_key(got)), autoplay_frames_key_name(want.key))
        << "at " << want.time;
}

tarnwick::HitObject autoplay_frames_circle(double start, tarnwick::Vec2 at, std::int32_t stack_height = 0,
                                           float scale = 1.0f) {
    tarnwick::HitObject o;
    o.kind = tarnwick::Circle{};
    o.start_time = start;
    o.end_time = start;
    o.position = at;
    o.end_position = at;
    o.stack_height = stack_height;
    o.scale = scale;
    return o;
}

// A straight slider running `length` pixels to the right of its head.
tarnwick::HitObject autoplay_frames_slider(double start, tarnwick::Vec2 at, double length, std::uint32_t spans,
                                           double duration, std::int32_t stack_height = 0, float scale = 1.0f) {
    auto path = tarnwick::SliderPath::build(
        {tarnwick::PathControlPoint{tarnwick::PathType{tarnwick::SplineType::Linear, std::nullopt}, {0.0f, 0.0f}},
         tarnwick::PathControlPoint{std::nullopt, {static_cast<float>(length), 0.0f}}},
        length);
    EXPECT_TRUE(path.has_value());
    tarnwick::Slider slider;
    if (path) slider.path = std::move(*path);
    slider.span_count = spans;
    slider.duration = duration;
    slider.span_duration = duration / spans;
    tarnwick::HitObject o;
    o.kind = std::move(slider);
    o.start_time = start;
    o.end_time = start + duration;
    o.position = at;
    // An odd number of spans ends at the far end, an even one back at the head.
    o.end_position = spans % 2 == 1 ? at + tarnwick::Vec2{static_cast<float>(length), 0.0f} : at;
    o.stack_height = stack_height;
    o.scale = scale;
    return o;
}

tarnwick::HitObject autoplay_frames_spinner(double start, double end, std::int64_t spins = 3) {
    tarnwick::Spinner spinner;
    spinner.spins_required = spins;
    tarnwick::HitObject o;
    o.kind = spinner;
    o.start_time = start;
    o.end_time = end;
    o.position = {256.0f, 192.0f};
    o.end_position = {256.0f, 192.0f};
    return o;
}

std::vector<pellory::ReplayFrame> autoplay_frames_run(const std::vector<tarnwick::HitObject>& objects,
                                                      double preempt) {
    const auto frames = quillon::autoplay::generate(objects, preempt);
    for (std::size_t i = 1; i < frames.size(); ++i) {
        EXPECT_LE(frames[i - 1].time, frames[i].time) << "frames out of order at " << i;
    }
    return frames;
}

// The first frame at exactly `time` with a key down; the size of the list when there is none.
std::size_t autoplay_frames_press_at(const std::vector<pellory::ReplayFrame>& frames, double time) {
    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (frames[i].time == time && (frames[i].key1 || frames[i].key2)) return i;
    }
    return frames.size();
}

std::size_t autoplay_frames_count_at(const std::vector<pellory::ReplayFrame>& frames, double time) {
    std::size_t n = 0;
    for (const auto& f : frames) n += f.time == time ? 1 : 0;
    return n;
}

double autoplay_frames_ease_out(double u) { return u * (2.0 - u); }
double autoplay_frames_ease_in(double u) { return u * u; }

tarnwick::Vec2 autoplay_frames_mix(tarnwick::Vec2 from, tarnwick::Vec2 to, double e) {
    return {static_cast<float>(from.x + (to.x - from.x) * e), static_cast<float>(from.y + (to.y - from.y) * e)};
}

// ---- The opening frame -------------------------------------------------------------------------

struct AutoplayFramesOpeningCase {
    const char* name;
    std::vector<tarnwick::HitObject> objects;
    std::optional<double> opening;  // none: no frames at all
};

TEST(AutoplayFrames, OpensBelowThePlayfieldBeforeTheFirstObject) {
    const AutoplayFramesOpeningCase cases[] = {
        {"no objects", {}, std::nullopt},
        {"circle", {autoplay_frames_circle(2000, {100, 100})}, 500.0},
        {"circle at zero", {autoplay_frames_circle(0, {100, 100})}, -1500.0},
        {"slider first", {autoplay_frames_slider(2500.5, {100, 100}, 100, 1, 300)}, 1000.5},
        {"spinner first", {autoplay_frames_spinner(3000, 4000)}, 1500.0},
        // A spinner without spins makes no frames of its own, but it is still the first object.
        {"spinner without spins first",
         {autoplay_frames_spinner(1000, 2000, 0), autoplay_frames_circle(3000, {100, 100})},
         -500.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto frames = autoplay_frames_run(c.objects, 1800.0);
        if (!c.opening) {
            EXPECT_TRUE(frames.empty());
            continue;
        }
        ASSERT_FALSE(frames.empty());
        autoplay_frames_expect(frames.front(), {*c.opening, 256, 500, AutoplayFramesKey::Up});
    }
}

// ---- Waiting until the move lead ---------------------------------------------------------------

struct AutoplayFramesHoldCase {
    const char* name;
    double preempt;
    std::optional<double> hold;  // the waiting frame's time; none when the cursor leaves at once
    double next;                 // the time of the frame after it (after the opening frame when none)
    AutoplayFramesKey key;       // a lead under 266 ms already counts as a stream
};

TEST(AutoplayFrames, WaitsUntilTheMoveLeadBeforeLeaving) {
    // One circle at 2000: the opening frame lies at 500, and the cursor should only set off
    // preempt - 100 ms before the circle.
    using K = AutoplayFramesKey;
    const AutoplayFramesHoldCase cases[] = {
        {"short approach", 450, 1650.0, 1666.0, K::Key1},
        {"medium approach", 1200, 900.0, 916.0, K::Key1},
        {"fractional lead", 100.5, 1999.5, 2000.0, K::Key2},  // shorter than one step: no movement
        {"no lead at all", 50, 2000.0, 2000.0, K::Key2},      // waits right up to the press
        {"lead reaching the opening frame", 1600, std::nullopt, 516.0, K::Key1},
        {"lead before the opening frame", 1800, std::nullopt, 516.0, K::Key1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto frames = autoplay_frames_run({autoplay_frames_circle(2000, {100, 100})}, c.preempt);
        ASSERT_GE(frames.size(), 3u);
        if (c.hold) {
            autoplay_frames_expect(frames[1], {*c.hold, 256, 500, AutoplayFramesKey::Up});
            EXPECT_EQ(frames[2].time, c.next);
        } else {
            EXPECT_EQ(frames[1].time, c.next);
            EXPECT_NE(frames[1].y, 500.0f) << "the cursor should already be moving";
        }
        const std::size_t press = autoplay_frames_press_at(frames, 2000);
        ASSERT_LT(press, frames.size());
        autoplay_frames_expect(frames[press], {2000, 100, 100, c.key});
    }
}

// ---- Moving to a circle ------------------------------------------------------------------------

struct AutoplayFramesMoveCase {
    const char* name;
    double preempt;
    std::optional<tarnwick::Vec2> previous;  // a circle at 1000 before the target circle
    double start;
    tarnwick::Vec2 target;
    double anchor;                          // the frame the movement starts from
    tarnwick::Vec2 from;                    // where that frame has the cursor
    std::optional<tarnwick::Vec2> release;  // the previous circle's release frame position
    std::vector<double> times;              // the movement frames
    AutoplayFramesKey key;                  // every gap here is under 266 ms: a stream
};

TEST(AutoplayFrames, EasesOutTowardsACircleOnTheFrameGrid) {
    const auto bent = autoplay_frames_mix({100, 100}, {300, 100}, autoplay_frames_ease_out(50.0 / 210.0));
    const AutoplayFramesMoveCase cases[] = {
        {"from a waiting frame", 190, std::nullopt, 2000, {100, 100}, 1910, {256, 500}, std::nullopt,
         {1926, 1943, 1960, 1976, 1993}, AutoplayFramesKey::Key2},
        // The grid follows the anchor, not the clock; times are floored, the press is not.
        {"fractional start", 190, std::nullopt, 2000.5, {100, 100}, 1910.5, {256, 500}, std::nullopt,
         {1927, 1943, 1960, 1977, 1993}, AutoplayFramesKey::Key2},
        // Close behind a circle, the release frame itself is bent towards the next target
        // (u = 50 / 210 of the way from the press) and the movement starts from there.
        {"straight on from a release", 1800, tarnwick::Vec2{100, 100}, 1210, {300, 100}, 1050, bent, bent,
         {1066, 1083, 1100, 1116, 1133, 1150, 1166, 1183, 1200}, AutoplayFramesKey::Key2},
        // With a waiting frame in between, the release stays where the circle was. Both leads are
        // 90 ms, so the first circle already took Key2 and this one is the third of a stream.
        {"waiting after a release", 190, tarnwick::Vec2{100, 100}, 2000, {300, 100}, 1910, {100, 100},
         tarnwick::Vec2{100, 100}, {1926, 1943, 1960, 1976, 1993}, AutoplayFramesKey::Key1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<tarnwick::HitObject> objects;
        if (c.previous) objects.push_back(autoplay_frames_circle(1000, *c.previous));
        objects.push_back(autoplay_frames_circle(c.start, c.target));
        const auto frames = autoplay_frames_run(objects, c.preempt);

        const std::size_t press = autoplay_frames_press_at(frames, c.start);
        ASSERT_LT(press, frames.size());
        autoplay_frames_expect(frames[press], {c.start, c.target.x, c.target.y, c.key});
        const std::size_t n = c.times.size();
        ASSERT_GE(press, n + 1);
        const std::size_t first = press - n;
        autoplay_frames_expect(frames[first - 1], {c.anchor, c.from.x, c.from.y, AutoplayFramesKey::Up});
        for (std::size_t i = 0; i < n; ++i) {
            const double u = static_cast<double>(i + 1) * autoplay_frames_step / (c.start - c.anchor);
            const auto at = autoplay_frames_mix(c.from, c.target, autoplay_frames_ease_out(u));
            autoplay_frames_expect(frames[first + i], {c.times[i], at.x, at.y, AutoplayFramesKey::Up});
        }
        if (c.release) {
            ASSERT_EQ(autoplay_frames_count_at(frames, 1050), 1u);
            for (const auto& f : frames) {
                if (f.time == 1050) autoplay_frames_expect(f, {1050, c.release->x, c.release->y, AutoplayFramesKey::Up});
            }
        }
    }
}

// ---- Alternating keys --------------------------------------------------------------------------

struct AutoplayFramesKeysCase {
    const char* name;
    double preempt;
    double gap;  // between circle starts
    std::vector<AutoplayFramesKey> keys;
};

TEST(AutoplayFrames, AlternatesKeysOnlyInsideStreams) {
    using K = AutoplayFramesKey;
    // What counts is the gap from the last frame (the release, 50 ms after a circle, or the
    // waiting frame) to the next start: below 266 ms the presses alternate.
    const AutoplayFramesKeysCase cases[] = {
        {"200 ms apart", 1800, 200, {K::Key1, K::Key2, K::Key1, K::Key2}},
        {"315 ms apart", 1800, 315, {K::Key1, K::Key2, K::Key1, K::Key2}},
        {"316 ms apart", 1800, 316, {K::Key1, K::Key1, K::Key1, K::Key1}},
        {"600 ms apart", 1800, 600, {K::Key1, K::Key1, K::Key1, K::Key1}},
        // A waiting frame 200 ms before each start counts as the last frame, even before the
        // first circle, so it already takes the second key.
        {"short lead, 400 ms apart", 300, 400, {K::Key2, K::Key1, K::Key2, K::Key1}},
        {"300 ms lead, 400 ms apart", 400, 400, {K::Key1, K::Key1, K::Key1, K::Key1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<tarnwick::HitObject> objects;
        for (std::size_t i = 0; i < c.keys.size(); ++i) {
            const float x = i % 2 == 0 ? 100.0f : 300.0f;
            objects.push_back(autoplay_frames_circle(1000 + c.gap * static_cast<double>(i), {x, 200}));
        }
        const auto frames = autoplay_frames_run(objects, c.preempt);
        for (std::size_t i = 0; i < c.keys.size(); ++i) {
            SCOPED_TRACE(i);
            const double start = objects[i].start_time;
            const std::size_t press = autoplay_frames_press_at(frames, start);
            ASSERT_LT(press, frames.size());
            EXPECT_STREQ(autoplay_frames_key_name(autoplay_frames_key(frames[press])),
                         autoplay_frames_key_name(c.keys[i]));
        }
        // Only the presses hold a key: every circle is released before the next one.
        std::size_t held = 0;
        for (const auto& f : frames) held += autoplay_frames_key(f) == K::Up ? 0 : 1;
        EXPECT_EQ(held, c.keys.size());
    }
}

// ---- Releasing ---------------------------------------------------------------------------------

struct AutoplayFramesReleaseCase {
    const char* name;
    tarnwick::HitObject object;
    tarnwick::Vec2 press;
    double release;
    std::optional<tarnwick::Vec2> at;  // none: where the frame before it left the cursor
};

TEST(AutoplayFrames, ReleasesFiftyMillisecondsAfterAnObjectAndFiftyOneAfterASpinner) {
    const AutoplayFramesReleaseCase cases[] = {
        {"circle", autoplay_frames_circle(2000, {100, 100}), {100, 100}, 2050, tarnwick::Vec2{100, 100}},
        // Stacked objects are played where they are drawn: 2 x 0.5 x -6.4 up and to the left.
        {"stacked circle", autoplay_frames_circle(2000, {100, 100}, 2, 0.5f), {93.6f, 93.6f}, 2050,
         tarnwick::Vec2{93.6f, 93.6f}},
        {"slider", autoplay_frames_slider(2000, {100, 100}, 100, 1, 300), {100, 100}, 2350,
         tarnwick::Vec2{200, 100}},
        {"stacked slider", autoplay_frames_slider(2000, {100, 100}, 100, 1, 300, 1, 1.0f), {93.6f, 93.6f}, 2350,
         tarnwick::Vec2{193.6f, 93.6f}},
        {"slider back to its head", autoplay_frames_slider(2000, {100, 100}, 100, 2, 300), {100, 100}, 2350,
         tarnwick::Vec2{100, 100}},
        {"spinner", autoplay_frames_spinner(2000, 2500), {305.336763f, 200.116883f}, 2551, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto frames = autoplay_frames_run({c.object}, 1800);
        ASSERT_GE(frames.size(), 3u);
        const std::size_t press = autoplay_frames_press_at(frames, 2000);
        ASSERT_LT(press, frames.size());
        autoplay_frames_expect(frames[press], {2000, c.press.x, c.press.y, AutoplayFramesKey::Key1}, 1e-2f);
        const auto& before = frames[frames.size() - 2];
        EXPECT_EQ(before.time, c.object.end_time);
        EXPECT_NE(autoplay_frames_key(before), AutoplayFramesKey::Up) << "held to the object's end";
        const auto at = c.at.value_or(tarnwick::Vec2{before.x, before.y});
        autoplay_frames_expect(frames.back(), {c.release, at.x, at.y, AutoplayFramesKey::Up});
    }
}

// ---- Pressing while the previous key is still down ---------------------------------------------

struct AutoplayFramesHeldCase {
    const char* name;
    std::vector<double> starts;
    std::vector<AutoplayFramesKey> keys;
    std::vector<double> releases;  // every release frame there should be
};

TEST(AutoplayFrames, PressesTheOtherKeyWhileThePreviousIsStillHeld) {
    using K = AutoplayFramesKey;
    const AutoplayFramesHeldCase cases[] = {
        // 30 ms after a Key1 press, Key1 is still down: the later circle takes Key2 and the
        // earlier circle's release goes.
        {"inside the first circle's release", {1000, 1030}, {K::Key1, K::Key2}, {1080}},
        // The held key is Key2 here, so the later circle goes back to Key1.
        {"inside a Key2 release", {1000, 1200, 1220}, {K::Key1, K::Key2, K::Key1}, {1050, 1270}},
        // Exactly at the release the key is already up: the release stays, the stream goes on.
        {"at the release", {1000, 1050}, {K::Key1, K::Key2}, {1050, 1100}},
        // An overlapping press restarts the stream count, so the next quick circle counts as the
        // second of a new stream and takes Key2 again.
        {"after an overlap", {1000, 1030, 1200}, {K::Key1, K::Key2, K::Key2}, {1080, 1250}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<tarnwick::HitObject> objects;
        for (std::size_t i = 0; i < c.starts.size(); ++i) {
            objects.push_back(autoplay_frames_circle(c.starts[i], {100.0f + 50.0f * static_cast<float>(i), 200}));
        }
        const auto frames = autoplay_frames_run(objects, 1800);
        for (std::size_t i = 0; i < c.starts.size(); ++i) {
            SCOPED_TRACE(i);
            const std::size_t press = autoplay_frames_press_at(frames, c.starts[i]);
            ASSERT_LT(press, frames.size());
            EXPECT_STREQ(autoplay_frames_key_name(autoplay_frames_key(frames[press])),
                         autoplay_frames_key_name(c.keys[i]));
        }
        std::vector<double> releases;
        for (std::size_t i = 1; i < frames.size(); ++i) {
            if (frames[i - 1].key1 || frames[i - 1].key2) {
                if (autoplay_frames_key(frames[i]) == K::Up) releases.push_back(frames[i].time);
            }
        }
        EXPECT_EQ(releases, c.releases);
        EXPECT_EQ(autoplay_frames_key(frames.back()), K::Up);
    }
}

// ---- Spinners ----------------------------------------------------------------------------------

struct AutoplayFramesSpinCase {
    const char* name;
    std::optional<tarnwick::Vec2> circle;  // a circle at 1000 that leaves the cursor somewhere
    tarnwick::Vec2 target;                 // where the cursor meets the spin circle
    bool ease_in;
    float direction;
};

TEST(AutoplayFrames, SpinsFromWhereTheCursorMeetsTheSpinCircle) {
    const AutoplayFramesSpinCase cases[] = {
        // From outside the cursor runs in on a tangent, speeding up, and keeps turning the way it
        // came (angle decreasing).
        {"from the opening frame", std::nullopt, {305.336763f, 200.116883f}, true, -1.0f},
        {"from the right", tarnwick::Vec2{400, 192}, {273.361111f, 145.110856f}, true, -1.0f},
        // From inside it goes straight out through the centre's ray, and turns the other way.
        {"from inside", tarnwick::Vec2{271, 172}, {286, 152}, false, 1.0f},
        {"from the centre", tarnwick::Vec2{256, 192}, {256, 142}, false, 1.0f},
    };
    const tarnwick::Vec2 centre{256, 192};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<tarnwick::HitObject> objects;
        if (c.circle) objects.push_back(autoplay_frames_circle(1000, *c.circle));
        const double start = c.circle ? 1200 : 2000;
        const double end = start + 490;
        objects.push_back(autoplay_frames_spinner(start, end));
        const auto frames = autoplay_frames_run(objects, 1800);

        // 150 ms after the circle's release the spinner continues its stream on the other key.
        const auto key = c.circle ? AutoplayFramesKey::Key2 : AutoplayFramesKey::Key1;
        const std::size_t press = autoplay_frames_press_at(frames, start);
        ASSERT_LT(press, frames.size());
        autoplay_frames_expect(frames[press], {start, c.target.x, c.target.y, key});

        // The approach: from the opening frame at 500, or from the circle's release at 1050, which
        // is itself bent a quarter of the way (50 of 200 ms) towards the spinner.
        const auto ease = c.ease_in ? autoplay_frames_ease_in : autoplay_frames_ease_out;
        const double anchor = c.circle ? 1050 : 500;
        const tarnwick::Vec2 from =
            c.circle ? autoplay_frames_mix(*c.circle, c.target, ease(0.25)) : tarnwick::Vec2{256, 500};
        const auto step = autoplay_frames_mix(from, c.target, ease(autoplay_frames_step / (start - anchor)));
        std::size_t first_move = frames.size();
        for (std::size_t i = 0; i < frames.size(); ++i) {
            if (frames[i].time == anchor) first_move = i + 1;
        }
        ASSERT_LT(first_move, press);
        autoplay_frames_expect(frames[first_move - 1], {anchor, from.x, from.y, AutoplayFramesKey::Up}, 1e-2f);
        autoplay_frames_expect(frames[first_move], {std::floor(anchor + autoplay_frames_step), step.x, step.y,
                                                    AutoplayFramesKey::Up}, 1e-2f);

        // The spin: 0.05 rad per ms from the angle of the meeting point, on the frame grid from the
        // start, then one frame exactly at the end and the release 51 ms later at the same point.
        const double theta0 = std::atan2(c.target.y - centre.y, c.target.x - centre.x);
        auto on_circle = [&](double elapsed) {
            const double theta = theta0 + c.direction * 0.05 * elapsed;
            return tarnwick::Vec2{static_cast<float>(256 + 50 * std::cos(theta)),
                                  static_cast<float>(192 + 50 * std::sin(theta))};
        };
        ASSERT_EQ(frames.size(), press + 29 + 1 + 1 + 1);
        for (int k = 1; k <= 29; ++k) {
            const auto at = on_circle(k * autoplay_frames_step);
            autoplay_frames_expect(frames[press + k], {std::floor(start + k * autoplay_frames_step), at.x, at.y,
                                                       key}, 1e-2f);
        }
        const auto last = on_circle(end - start);
        autoplay_frames_expect(frames[press + 30], {end, last.x, last.y, key}, 1e-2f);
        autoplay_frames_expect(frames[press + 31], {end + 51, last.x, last.y, AutoplayFramesKey::Up}, 1e-2f);
    }
}

TEST(AutoplayFrames, MeetsTheSpinCircleOnATangent) {
    // The meeting point lies on the spin circle, and the path to it touches the circle there.
    const tarnwick::Vec2 froms[] = {{256, 500}, {400, 192}, {0, 0}, {512, 384}, {256, 80}, {300, 260}};
    for (const auto& p : froms) {
        SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
        const auto frames = autoplay_frames_run(
            {autoplay_frames_circle(1000, p), autoplay_frames_spinner(1200, 1500)}, 1800);
        const std::size_t press = autoplay_frames_press_at(frames, 1200);
        ASSERT_LT(press, frames.size());
        const double tx = frames[press].x - 256.0;
        const double ty = frames[press].y - 192.0;
        EXPECT_NEAR(std::hypot(tx, ty), 50.0, 1e-3);
        const double ax = frames[press].x - p.x;
        const double ay = frames[press].y - p.y;
        EXPECT_NEAR((ax * tx + ay * ty) / (std::hypot(ax, ay) * std::hypot(tx, ty)), 0.0, 1e-4);
        // Turning with the angle decreasing continues the approach's direction.
        EXPECT_GT(ax * ty - ay * tx, 0.0);
    }
}

struct AutoplayFramesSkipCase {
    const char* name;
    std::vector<tarnwick::HitObject> with;
    std::vector<tarnwick::HitObject> without;
};

TEST(AutoplayFrames, SkipsSpinnersWithoutSpins) {
    const AutoplayFramesSkipCase cases[] = {
        {"between circles",
         {autoplay_frames_circle(1000, {100, 100}), autoplay_frames_spinner(1500, 3000, 0),
          autoplay_frames_circle(4000, {300, 100})},
         {autoplay_frames_circle(1000, {100, 100}), autoplay_frames_circle(4000, {300, 100})}},
        // The stream count goes on across it: the last press would be Key2 if the count restarted.
        {"inside a stream",
         {autoplay_frames_circle(1000, {100, 100}), autoplay_frames_circle(1200, {200, 100}),
          autoplay_frames_spinner(1300, 1350, 0), autoplay_frames_circle(1400, {300, 100})},
         {autoplay_frames_circle(1000, {100, 100}), autoplay_frames_circle(1200, {200, 100}),
          autoplay_frames_circle(1400, {300, 100})}},
        {"last", {autoplay_frames_circle(1000, {100, 100}), autoplay_frames_spinner(1500, 3000, 0)},
         {autoplay_frames_circle(1000, {100, 100})}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(autoplay_frames_run(c.with, 1800), autoplay_frames_run(c.without, 1800));
    }

    // As the first object it only moves the opening frame.
    const auto frames = autoplay_frames_run(
        {autoplay_frames_spinner(1000, 2000, 0), autoplay_frames_circle(3000, {100, 100})}, 1800);
    ASSERT_GE(frames.size(), 3u);
    autoplay_frames_expect(frames[0], {-500, 256, 500, AutoplayFramesKey::Up});
    autoplay_frames_expect(frames[1], {1300, 256, 500, AutoplayFramesKey::Up});
    for (const auto& f : frames) {
        if (f.time != 3000) {
            EXPECT_EQ(autoplay_frames_key(f), AutoplayFramesKey::Up) << "at " << f.time;
        }
    }
    EXPECT_LT(autoplay_frames_press_at(frames, 3000), frames.size());
}

// ---- A circle inside a slider ------------------------------------------------------------------

TEST(AutoplayFrames, CircleInsideALongSliderTakesOverTheKey) {
    // A slider 1000..1990 (released at 2040), and a circle that starts while it is still held.
    const auto slider = autoplay_frames_slider(1000, {100, 100}, 200, 1, 990);
    const auto alone = autoplay_frames_run({slider}, 1800);
    ASSERT_EQ(alone.back().time, 2040.0);

    const double circle_starts[] = {1505, 1700, 2010};
    for (const double c : circle_starts) {
        SCOPED_TRACE(c);
        const auto frames = autoplay_frames_run({slider, autoplay_frames_circle(c, {300, 300})}, 1800);

        // The slider's frames up to the circle stay as they were; the circle's press follows;
        // nothing until the circle's release time; after it the slider's frames again, now on the
        // circle's key, except the slider's own release. The circle gets a release frame only when
        // nothing of the slider is left after it.
        std::vector<pellory::ReplayFrame> want;
        for (const auto& f : alone) {
            if (f.time <= c) want.push_back(f);
        }
        want.push_back({c, 300, 300, false, true, false});
        for (std::size_t i = 0; i < alone.size(); ++i) {
            auto f = alone[i];
            if (f.time <= c + 50) continue;
            if (i + 1 < alone.size()) {
                EXPECT_TRUE(f.key1);
                f.key1 = false;
                f.key2 = true;
            }
            want.push_back(f);
        }
        if (c + 50 >= alone.back().time) want.push_back({c + 50, 300, 300, false, false, false});
        EXPECT_EQ(frames, want);
        // The slider's final release stays in every case, or is replaced by the circle's.
        EXPECT_EQ(autoplay_frames_key(frames.back()), AutoplayFramesKey::Up);
        EXPECT_EQ(frames.back().time, std::max(2040.0, c + 50));
    }
}

// ---- Following sliders -------------------------------------------------------------------------

struct AutoplayFramesFollowCase {
    const char* name;
    tarnwick::HitObject slider;
    std::vector<tarnwick::Vec2> follow;  // the frames between the press and the end frame
};

TEST(AutoplayFrames, FollowsSlidersOnTheFrameGrid) {
    // The ball's offset along a 100 px line, out and back over 210 ms: t / 105 of the way, then
    // back from the far end.
    std::vector<tarnwick::Vec2> there_and_back;
    for (int k = 1; k <= 12; ++k) {
        const double t = k * autoplay_frames_step;
        const double f = t <= 105 ? t / 105 : 2 - t / 105;
        there_and_back.push_back({static_cast<float>(100 + 100 * f), 100});
    }
    std::vector<tarnwick::Vec2> stacked;
    for (int k = 1; k <= 6; ++k) {
        const double t = k * autoplay_frames_step;
        stacked.push_back({static_cast<float>(100 + 100 * t / 110 - 6.4), 93.6f});
    }
    const AutoplayFramesFollowCase cases[] = {
        {"shorter than a step", autoplay_frames_slider(2000, {100, 100}, 100, 1, 10), {}},
        {"exactly one step", autoplay_frames_slider(2000, {100, 100}, 100, 1, autoplay_frames_step), {}},
        {"two spans", autoplay_frames_slider(2000, {100, 100}, 100, 2, 210), there_and_back},
        {"stacked", autoplay_frames_slider(2000, {100, 100}, 100, 1, 110, 1, 1.0f), stacked},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto frames = autoplay_frames_run({c.slider}, 1800);
        const std::size_t press = autoplay_frames_press_at(frames, 2000);
        ASSERT_LT(press, frames.size());
        const auto head = c.slider.stacked_position();
        autoplay_frames_expect(frames[press], {2000, head.x, head.y, AutoplayFramesKey::Key1});
        ASSERT_EQ(frames.size(), press + c.follow.size() + 3);
        for (std::size_t k = 1; k <= c.follow.size(); ++k) {
            // Follow frames are not floored: they sit exactly on the start's grid.
            autoplay_frames_expect(frames[press + k], {2000 + static_cast<double>(k) * autoplay_frames_step,
                                                       c.follow[k - 1].x, c.follow[k - 1].y,
                                                       AutoplayFramesKey::Key1});
        }
        const auto tail = c.slider.stacked_end_position();
        const std::size_t end = press + c.follow.size() + 1;
        autoplay_frames_expect(frames[end], {c.slider.end_time, tail.x, tail.y, AutoplayFramesKey::Key1});
        autoplay_frames_expect(frames[end + 1], {c.slider.end_time + 50, tail.x, tail.y, AutoplayFramesKey::Up});
    }
}

} // namespace
