/*
 * Feeds short beatmap texts to parse_beatmap and compares the hit objects that come out, or the
 * error message, with values worked out by hand. Tests about a single line go through one_object,
 * which wraps the line in a version header and a section and relies on parse_ok; control_points
 * goes one step further and hands back the slider's points. Tests about what carries over from
 * line to line build a longer text themselves. The helpers record a failure and return an empty
 * value, so one bad row does not end a table.
 */
#include "tarnwick/beatmap.hpp"
#include "tarnwick/tests/control_points.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using tarnwick::PathControlPoint;
using tarnwick::PathType;
using tarnwick::SplineType;
using tarnwick::Vec2;
using tarnwick::testing::plain;
using tarnwick::testing::typed;

// The version goes into the header line because several rules under test depend on it; the body
// follows unchanged and must bring its own section headings and line feeds.
std::string map_text(int version, std::string_view body) {
    return "osu file format v" + std::to_string(version) + "\n" + std::string(body);
}

// ASSERT macros need a void function, so a failed parse is recorded with EXPECT and an empty
// beatmap is returned for the caller to go on with.
tarnwick::Beatmap parse_ok(const std::string& text) {
    auto map = tarnwick::parse_beatmap(text);
    EXPECT_TRUE(map.has_value()) << (map ? "" : map.error().message()) << "\n" << text;
    return map ? std::move(*map) : tarnwick::Beatmap{};
}

// The line is always the first object of its map, which matters for the combo flag. A count other
// than one is recorded as a failure, and front() is reached only when there is an object.
tarnwick::ParsedHitObject one_object(int version, std::string_view line) {
    const auto map = parse_ok(map_text(version, "[HitObjects]\n" + std::string(line) + "\n"));
    EXPECT_EQ(map.hit_objects.size(), 1u) << line;
    return map.hit_objects.empty() ? tarnwick::ParsedHitObject{} : map.hit_objects.front();
}

// The points are relative to the slider's head. They are returned by value, as the object that
// holds them ends with this call.
std::vector<PathControlPoint> control_points(int version, std::string_view line) {
    const auto object = one_object(version, line);
    EXPECT_TRUE(object.slider()) << line;
    return object.slider() ? object.slider()->path.control_points() : std::vector<PathControlPoint>{};
}

// The fourth field is a set of bits: 1 circle, 2 slider, 4 new combo, 8 spinner, and from 16
// upwards a three-bit combo offset. So 38 = 32 + 4 + 2 is a slider with offset 2, and 113 = 64 +
// 32 + 16 + 1 is a circle with offset 7.
TEST(HitObjectLine, KindsAndComboFlags) {
    struct Case {
        const char* line;
        const char* kind;
        bool new_combo;
        int combo_offset;
    };
    // Type 3 sets both the circle and the slider bit, and the circle wins. Type 113 lacks the new
    // combo bit and still starts a combo, being the first object.
    const Case cases[] = {
        {"0,0,0,5,0", "circle", true, 0},  // first object: new combo anyway
        {"0,0,0,12,0,1000", "spinner", true, 0},
        {"0,0,0,3,0", "circle", true, 0},
        {"0,0,0,38,0,L|100:0,1", "slider", true, 2},
        {"0,0,0,113,0", "circle", true, 7},
    };
    for (const auto& c : cases) {
        const auto o = one_object(14, c.line);
        const char* kind = o.slider() ? "slider" : o.spinner() ? "spinner" : "circle";
        EXPECT_STREQ(kind, c.kind) << c.line;
        EXPECT_EQ(o.new_combo, c.new_combo) << c.line;
        EXPECT_EQ(o.combo_offset, c.combo_offset) << c.line;
    }

    // Only the last object carries the new combo bit. The first is forced by its place and the
    // fourth by the spinner before it, while the spinner itself, without the bit, starts none.
    const auto map = parse_ok(map_text(14, "[HitObjects]\n0,0,0,1,0\n0,0,10,1,0\n0,0,20,8,0,100\n"
                                           "0,0,200,1,0\n0,0,300,1,0\n0,0,400,5,0\n"));
    std::vector<bool> combos;
    for (const auto& o : map.hit_objects) combos.push_back(o.new_combo);
    EXPECT_EQ(combos, (std::vector<bool>{true, false, false, true, false, true}));
}

// A row with a message pins the exact text, including the untrimmed type field " 64 ". The others
// only have to fail: missing fields, an empty curve piece, a point without a y, or a curve type
// with no point after it.
TEST(HitObjectLine, Errors) {
    struct Case {
        const char* line;
        const char* message;  // empty: any parse error
    };
    // The slide limit is 9000, so 9001 is the first count refused; SlidesAndLength holds the 9000
    // that still passes.
    const Case cases[] = {
        {"0,0,0,128,0", "unknown hit object type: 128"},
        {"0,0,0, 64 ,0", "unknown hit object type:  64 "},
        {"0,0,0,x,0", "unknown hit object type: x"},
        {"0,0,0,2,0,L|1:1,9001", "Repeat count is way too high"},
        {"0,0,0", ""},
        {"0,0,0,8,0", ""},
        {"0,0,0,2,0,L|1:1", ""},
        {"0,0,0,2,0,L||1:1,1", ""},
        {"0,0,0,2,0,L|100,1", ""},
        {"0,0,0,2,0,L|100:0|B,1", ""},
        {"0,0,0,2,0,L|100:0|B|P|5:5,1", ""},
    };
    for (const auto& c : cases) {
        // Parsed directly and not through parse_ok, which would record the expected failure as a
        // test failure.
        const auto map = tarnwick::parse_beatmap(map_text(14, std::string("[HitObjects]\n") + c.line + "\n"));
        ASSERT_FALSE(map.has_value()) << c.line;
        if (*c.message) {
            EXPECT_EQ(map.error().message(), c.message) << c.line;
        }
    }
    // The first curve type may stand alone before the next one: the head is its point.
    EXPECT_TRUE(tarnwick::parse_beatmap(map_text(14, "[HitObjects]\n0,0,0,2,0,B|L|100:0,1\n")).has_value());
}

// The repeat count is one less than the slides in the file and does not fall below 0: 3 slides
// give 2, while 0 and -4 give 0. A length that is absent, zero, negative, NaN or unreadable leaves
// the path at its own length, here 100.
TEST(HitObjectLine, SlidesAndLength) {
    struct Case {
        const char* line;
        unsigned repeats;
        double distance;
    };
    // In the last two rows the path has no length, and the repeat count is 0 although the line
    // asks for 3 slides.
    const Case cases[] = {
        {"0,0,0,2,0,L|100:0,1", 0, 100},
        {"0,0,0,2,0,L|100:0,3", 2, 100},
        {"0,0,0,2,0,L|100:0,0", 0, 100},
        {"0,0,0,2,0,L|100:0,-4", 0, 100},
        {"0,0,0,2,0,L|100:0,9000", 8999, 100},
        {"0,0,0,2,0,L|100:0,2,40", 1, 40},
        {"0,0,0,2,0,L|100:0,2,0", 1, 100},
        {"0,0,0,2,0,L|100:0,2,-5", 1, 100},
        {"0,0,0,2,0,L|100:0,2,nan", 1, 100},
        {"0,0,0,2,0,L|100:0,2,junk", 1, 100},
        {"0,0,0,2,0,100:0,3,50", 0, 0},          // no curve type: no control points
        {"50,50,0,2,0,B|50:50|50:50,3", 0, 0},   // every point on the head
    };
    for (const auto& c : cases) {
        const auto o = one_object(14, c.line);
        // Must end the test on failure, since the next lines dereference slider().
        ASSERT_TRUE(o.slider()) << c.line;
        EXPECT_EQ(o.slider()->repeat_count, c.repeats) << c.line;
        EXPECT_DOUBLE_EQ(o.slider()->path.distance(), c.distance) << c.line;
    }
}

TEST(HitObjectLine, SlidesAreBoundedInAll) {
    // Each slider may slide 9000 times, but not every slider of a map: 467 of them pass the
    // total of 2^22 slides.
    std::string body = "[HitObjects]\n";
    // 466 sliders make 4,194,000 slides, just under 4,194,304; the 467th brings the sum to
    // 4,203,000. Each line alone is within the limit of 9000, so only the total can refuse this
    // map.
    for (int i = 0; i < 467; ++i) body += "0,0," + std::to_string(i) + ",2,0,L|100:0,9000\n";
    const auto map = tarnwick::parse_beatmap(map_text(14, body));
    ASSERT_FALSE(map.has_value());
    EXPECT_EQ(map.error().message(), "the sliders of this beatmap repeat too often in all");
}

// Version 14 drops the fraction of a coordinate towards zero, so -3.9 becomes -3, while version
// 128 keeps it. Start times keep their fraction in both. Coordinates are held within 131072 either
// way, and unreadable or NaN ones become 0.
TEST(HitObjectLine, CoordinatesByVersion) {
    struct Case {
        int version;
        const char* line;
        Vec2 position;
        double start;
    };
    // Version 4 shifts times by 24 ms, so 1000 reads as 1024; version 5 is the first here without
    // the shift.
    const Case cases[] = {
        {14, "100.7,50.2,1000.5,1,0", {100, 50}, 1000.5},
        {128, "100.7,50.2,1000.5,1,0", {100.7f, 50.2f}, 1000.5},
        {14, "-3.9,nan,0,1,0", {-3, 0}, 0},
        {14, "999999,-999999,0,1,0", {131072, -131072}, 0},
        {4, "1,2,1000,1,0", {1, 2}, 1024},
        {5, "1,2,1000,1,0", {1, 2}, 1000},
        {14, "x,,junk,1,0", {0, 0}, 0},
    };
    for (const auto& c : cases) {
        const auto o = one_object(c.version, c.line);
        EXPECT_EQ(o.position, c.position) << c.line;
        EXPECT_EQ(o.start_time, c.start) << c.line;
    }
    // Curve points are clamped before the head is subtracted.
    EXPECT_EQ(control_points(14, "100,0,0,2,0,L|200000:0,1"),
              (std::vector<PathControlPoint>{typed(SplineType::Linear, {0, 0}), plain({131072 - 100, 0})}));
    // The fraction also goes before the subtraction: 30.9 becomes 30, and 30 - 10 = 20. The other
    // order would give 20.9.
    EXPECT_EQ(control_points(14, "10,20,0,2,0,L|30.9:40.9,1"),
              (std::vector<PathControlPoint>{typed(SplineType::Linear, {0, 0}), plain({20, 20})}));
}

// A P segment needs exactly three points: with two or four it becomes B. Three points on one line
// become L in version 14 but stay P in version 128.
TEST(HitObjectLine, CurveTypesAndSegments) {
    struct Case {
        int version;
        const char* curve;
        std::vector<PathControlPoint> points;
    };
    const auto P = SplineType::PerfectCurve;
    const auto B = SplineType::BSpline;
    const auto L = SplineType::Linear;
    const auto C = SplineType::Catmull;
    // Two equal neighbours inside a B segment end it there, and the pair becomes one point that
    // starts the next segment. A C segment keeps the pair in version 14, except on the head, where
    // the double is dropped; in version 128 it splits as B does.
    const Case cases[] = {
        {14, "P|100:50|200:100", {typed(L, {0, 0}), plain({100, 50}), plain({200, 100})}},
        {14, "P|100:50|200:100|300:0", {typed(B, {0, 0}), plain({100, 50}), plain({200, 100}), plain({300, 0})}},
        {14, "P|100:50|200:0", {typed(P, {0, 0}), plain({100, 50}), plain({200, 0})}},
        {14, "P|100:50", {typed(B, {0, 0}), plain({100, 50})}},
        {128, "P|100:50|200:100", {typed(P, {0, 0}), plain({100, 50}), plain({200, 100})}},
        {128, "P|100:50|200:100|300:0", {typed(B, {0, 0}), plain({100, 50}), plain({200, 100}), plain({300, 0})}},
        // A P segment followed by another counts the next segment's first point, which the
        // new type starts on.
        {14, "P|100:50|L|200:0", {typed(P, {0, 0}), plain({100, 50}), typed(L, {200, 0})}},
        {14, "P|100:0|L|200:0", {typed(L, {0, 0}), plain({100, 0}), typed(L, {200, 0})}},
        {14, "B|100:100|100:100|200:0", {typed(B, {0, 0}), typed(B, {100, 100}), plain({200, 0})}},
        {14, "C|100:100|100:100|200:0", {typed(C, {0, 0}), plain({100, 100}), plain({100, 100}), plain({200, 0})}},
        {14, "C|0:0|100:0|200:0", {typed(C, {0, 0}), plain({100, 0}), plain({200, 0})}},
        {128, "C|100:100|100:100|200:0", {typed(C, {0, 0}), typed(C, {100, 100}), plain({200, 0})}},
        // The last point never starts a segment.
        {14, "B|100:0|100:0", {typed(B, {0, 0}), plain({100, 0}), plain({100, 0})}},
        {14, "B|50:0|L|100:0|200:0", {typed(B, {0, 0}), plain({50, 0}), typed(L, {100, 0}), plain({200, 0})}},
        {14, "B3|50:0|100:0", {{PathType{SplineType::BSplineWithDegree, 3}, {0, 0}}, plain({50, 0}), plain({100, 0})}},
        {14, "Bx|50:0", {typed(B, {0, 0}), plain({50, 0})}},
        // Points before the first type belong to nothing.
        {14, "7:7|L|50:0", {typed(L, {0, 0}), plain({50, 0})}},
        {14, "L|50:0:9:9", {typed(L, {0, 0}), plain({50, 0})}},
    };
    for (const auto& c : cases) {
        // With the head at 0,0 the relative points equal the numbers written in the curve.
        const std::string line = std::string("0,0,0,2,0,") + c.curve + ",1";
        EXPECT_EQ(control_points(c.version, line), c.points) << "v" << c.version << " " << c.curve;
    }
}

// An end before the start, or one that cannot be read, falls back to the start time. Version 3
// shifts the end by 24 ms as it does the start.
TEST(HitObjectLine, SpinnerEnd) {
    struct Case {
        int version;
        const char* line;
        double end;
    };
    const Case cases[] = {
        {14, "256,192,1000,8,0,3000", 3000},
        {14, "256,192,1000,8,0,500", 1000},
        {14, "256,192,1000,8,0,junk", 1000},
        {3, "256,192,1000,8,0,3000", 3024},
    };
    for (const auto& c : cases) {
        const auto o = one_object(c.version, c.line);
        ASSERT_TRUE(o.spinner()) << c.line;
        EXPECT_EQ(o.spinner()->end_time, c.end) << c.line;
    }
}

// A negative second field is a velocity multiplier of -100 divided by it: -50 gives 2 and -25
// gives 4. An object before the first point gets 1. The sections alternate to show that points
// from a second [TimingPoints] section join the earlier ones: 2600 still takes the 2 from 2000,
// and 3500 takes the new 4.
TEST(HitObjectLine, VelocityFromThePointsGivenSoFar) {
    const auto map = parse_ok(map_text(14,
                                       "[TimingPoints]\n"
                                       "1000,500,4,1,0,100,1,0\n"
                                       "2000,-50,4,1,0,100,0,0\n"
                                       "[HitObjects]\n"
                                       "0,0,500,1,0\n"
                                       "0,0,1500,1,0\n"
                                       "0,0,2500,1,0\n"
                                       "[TimingPoints]\n"
                                       "3000,-25,4,1,0,100,0,0\n"
                                       "[HitObjects]\n"
                                       "0,0,2600,1,0\n"
                                       "0,0,3500,1,0\n"));
    std::vector<double> velocities;
    for (const auto& o : map.hit_objects) velocities.push_back(o.slider_velocity);
    EXPECT_EQ(velocities, (std::vector<double>{1.0, 1.0, 2.0, 2.0, 4.0}));
}

TEST(HitObjectLine, VelocityScanStopsAtTheFirstLaterPoint) {
    // In file order the points read 0, 5000, 1000: an object at 2000 stops at 5000 and takes the
    // first point's multiplier, although a later line starts before it.
    const auto map = parse_ok(map_text(14,
                                       "[TimingPoints]\n"
                                       "0,-100,4,1,0,100,0,0\n"
                                       "5000,-50,4,1,0,100,0,0\n"
                                       "1000,-25,4,1,0,100,0,0\n"
                                       "nan,-20,4,1,0,100,0,0\n"
                                       "[HitObjects]\n"
                                       "0,0,2000,1,0\n"
                                       "0,0,6000,1,0\n"));
    // With the points sorted by time, the object at 2000 would get 4 and the one at 6000 would get
    // 2, so both expectations depend on file order.
    ASSERT_EQ(map.hit_objects.size(), 2u);
    EXPECT_EQ(map.hit_objects[0].slider_velocity, 1.0);
    // Past 5000 and 1000, stopped by the NaN time.
    EXPECT_EQ(map.hit_objects[1].slider_velocity, 4.0);
}

} // namespace
