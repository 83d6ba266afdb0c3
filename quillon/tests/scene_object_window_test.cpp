// The windows over the map's objects that the scene's drawers walk: the ranges themselves on
// small lists of spans, and whole frames of the marathon drawn with and without them.

#include "quillon/scene/scene.hpp"
#include "quillon/scene/time_window.hpp"
#include "quillon/tests/scene_render.hpp"
#include "tools/testing/fixtures.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace quillon::scene::object_window_test {
namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The items of `spans` that show at t, and whether all of them lie inside the window's range.
bool range_holds_every_shown(const std::vector<ShowSpan>& spans, IndexRange range, double t) {
    for (std::size_t i = 0; i < spans.size(); ++i) {
        const bool shown = !(t < spans[i].from || t > spans[i].until);
        if (shown && (i < range.first || i >= range.end)) return false;
    }
    return range.first <= range.end && range.end <= spans.size();
}

TEST(TimeWindow, RangesHoldEveryShownItemForwardAndBack) {
    struct Case {
        const char* what;
        std::vector<ShowSpan> spans;
        std::vector<double> times;  // asked in this order: steps forward, back and in place
        std::vector<IndexRange> expected;
    };
    const std::vector<Case> cases = {
        {"sorted, apart", {{0, 10}, {20, 30}, {40, 50}}, {-5, 5, 25, 25, 35, 45, 60, 15}, {{0, 0}, {0, 1}, {1, 2}, {1, 2}, {2, 2}, {2, 3}, {3, 3}, {1, 1}}},
        {"a long item keeps the front", {{0, 100}, {20, 30}, {40, 50}}, {5, 45, 99, 101}, {{0, 1}, {0, 3}, {0, 3}, {3, 3}}},
        {"starts out of order", {{30, 40}, {0, 5}, {10, 20}}, {2, 15, 35}, {{0, 2}, {0, 3}, {0, 3}}},
        {"NaN bounds are no bounds", {{0, 10}, {nan, 12}, {20, nan}, {30, 40}}, {-100, 15, 35, 1e9}, {{0, 2}, {2, 2}, {2, 4}, {2, 4}}},
        {"never shown items", {{inf, -inf}, {5, 6}, {inf, -inf}}, {5, 7}, {{1, 2}, {3, 3}}},
        {"empty", {}, {0, -1}, {{0, 0}, {0, 0}}},
    };
    for (const Case& c : cases) {
        TimeWindow window(c.spans);
        ASSERT_EQ(c.times.size(), c.expected.size()) << c.what;
        for (std::size_t k = 0; k < c.times.size(); ++k) {
            const IndexRange r = window.at(c.times[k]);
            EXPECT_EQ(r.first, c.expected[k].first) << c.what << " at " << c.times[k];
            EXPECT_EQ(r.end, c.expected[k].end) << c.what << " at " << c.times[k];
            EXPECT_TRUE(range_holds_every_shown(c.spans, r, c.times[k])) << c.what << " at " << c.times[k];
        }
        // A clock that is not finite gets every item.
        for (double t : {nan, inf, -inf}) {
            const IndexRange r = window.at(t);
            EXPECT_EQ(r.first, 0u) << c.what;
            EXPECT_EQ(r.end, c.spans.size()) << c.what;
        }
    }
}

// Byte for byte, so that NaN values compare too.
template <class T>
bool same_bytes(const std::vector<T>& a, const std::vector<T>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

bool same_batch(const DrawBatch& a, const DrawBatch& b) {
    if (!same_bytes(a.vertices, b.vertices) || a.indices != b.indices || a.segments != b.segments) return false;
    if (a.body_marks.size() != b.body_marks.size() || a.bodies.size() != b.bodies.size()) return false;
    for (std::size_t i = 0; i < a.body_marks.size(); ++i) {
        if (a.body_marks[i].index_position != b.body_marks[i].index_position ||
            a.body_marks[i].body_index != b.body_marks[i].body_index)
            return false;
    }
    for (std::size_t i = 0; i < a.bodies.size(); ++i) {
        const SliderBody &x = a.bodies[i], &y = b.bodies[i];
        if (!same_bytes(x.path_segments, y.path_segments) || x.legacy_gradient != y.legacy_gradient ||
            std::memcmp(&x.body_colour, &y.body_colour, sizeof(Colour)) != 0 ||
            std::memcmp(&x.border_colour, &y.border_colour, sizeof(Colour)) != 0 ||
            std::memcmp(&x.inner_colour, &y.inner_colour, sizeof(Colour)) != 0 || x.radius != y.radius ||
            x.border_width != y.border_width)
            return false;
    }
    return true;
}

// The marathon's busiest minute at 60 fps, then a seek back into it and a stretch forward again,
// each frame drawn by a scene that walks its windows and by one that walks every object and
// judgement mark: the batches and the counts are the same, in the built-in look and under Hidden.
TEST(SceneObjectWindows, MarathonMinuteDrawsTheSameBatches) {
    const auto path = lumo::testing::fixture(
        "ppy-osu/osu.Game.Tests/Resources/Within Temptation - The Unforgiving (Armin) [Marathon].osu");
    LUMO_REQUIRE_FIXTURE(path);
    const auto model = GameModel::build(lumo::testing::read_file(path), 0, false, true);
    ASSERT_TRUE(model) << model.error().message();
    ASSERT_EQ(model->objects.size(), 6503u);
    const auto atlas = quillon::testing::frame_atlas(std::nullopt);
    ASSERT_TRUE(atlas) << atlas.error().message();
    const skin::Skin skin;

    constexpr double frame_ms = 1000.0 / 60.0;
    std::vector<double> times;
    for (double t = 551000.0; t < 611000.0; t += frame_ms) times.push_back(static_cast<double>(static_cast<float>(t)));
    for (double t = 560000.0; t < 565000.0; t += frame_ms) times.push_back(static_cast<double>(static_cast<float>(t)));

    // The automatic play is all greats, which the built-in look draws no word or burst for: a copy
    // whose marks cycle through other results draws them.
    GameModel varied = *model;
    const std::array results{pellory::HitResult::Ok, pellory::HitResult::Meh, pellory::HitResult::Miss,
                             pellory::HitResult::Good, pellory::HitResult::LargeTickMiss, pellory::HitResult::Great};
    for (std::size_t i = 0; i < varied.judgement_marks.size(); ++i)
        varied.judgement_marks[i].result = pellory::to_byte(results[i % results.size()]);

    struct Pass {
        const GameModel& map;
        bool hidden;
    };
    for (const auto& [map, hidden] : {Pass{*model, false}, Pass{*model, true}, Pass{varied, false}}) {
        Scene windowed(map, 1280, 720), walked(map, 1280, 720);
        walked.object_windows = false;
        windowed.set_hidden(hidden);
        walked.set_hidden(hidden);
        DrawBatch a, b;
        std::size_t differing = 0, drawn_objects = 0, drawn_marks = 0;
        for (const double t : times) {
            Snapshot snapshot = map.snapshot_at(t).value_or(Snapshot{});
            snapshot.time = t;
            a.clear();
            b.clear();
            windowed.draw(map, {*atlas, skin}, snapshot, a);
            walked.draw(map, {*atlas, skin}, snapshot, b);
            a.end_segment();
            b.end_segment();
            drawn_objects += walked.counts.circles + walked.counts.slider_bodies + walked.counts.approach_circles +
                             walked.counts.follow_points;
            drawn_marks += walked.counts.judgements + walked.counts.particles;
            if (!same_batch(a, b) || !(windowed.counts == walked.counts)) {
                if (++differing <= 5) ADD_FAILURE() << "the frame at " << t << " differs, " << (&map == &varied ? "varied marks" : "autoplay") << ", hidden " << hidden;
            }
        }
        EXPECT_EQ(differing, 0u) << "hidden " << hidden;
        // The minute is busy: the comparison is of frames full of objects.
        EXPECT_GT(drawn_objects, times.size() * 4) << "hidden " << hidden;
        if (&map == &varied) EXPECT_GT(drawn_marks, times.size()) << "the marks drawn";
    }
}

} // namespace
} // namespace quillon::scene::object_window_test
