// The clock over a minute, end to end: on a private sink its hitsounds keep to the music's
// markers from the first second to the sixty-first; with no sound server at all, an hour into
// a marathon, it keeps to real time.

#include "src/tests/wall_recorded_support.hpp"
#include "tools/testing/fixtures.hpp"
#include "tools/testing/xvfb.hpp"

namespace lumo::wall::recorded {
namespace {

using audio::testing::PulseDaemon;
using lumo::testing::LumoRenderer;

TEST(WallRecordedDrift, HitsoundsKeepToTheMusicForAMinute) {
    LUMO_REQUIRE_LUMO();
    LUMO_REQUIRE_PROGRAM("pulseaudio");
    LUMO_REQUIRE_PROGRAM("parec");
    LUMO_PRIVATE_XVFB(x);
    PulseDaemon daemon({"a"});
    ASSERT_TRUE(daemon.ready());
    lumo::testing::TempDir set;
    audio::testing::write_test_wav(set.path() / "audio.wav", clicks_at(65.0, {1000, 61000}));
    audio::testing::write_test_wav(set.path() / "normal-hitnormal.wav", clicks_at(0.1, {0}, hit_level));
    std::vector<double> times;
    std::string objects;
    for (int t = 1500; t <= 61500; t += 5000) {
        times.push_back(t);
        objects += circle_at(t);
    }
    write_map(set.path() / "map.osu", objects);

    Problems problems;
    std::string heard_text;
    for (int attempt = 0; attempt < 3; ++attempt) {
        LumoRenderer lumo({"--preview", "320x180"}, lumo::testing::environment_with({{"DISPLAY", x.display()}}));
        ASSERT_TRUE(logged(lumo, "[audio] 音频管线就绪(设备已打开),换管")) << lumo.stderr_text();
        ASSERT_TRUE(full_volume_at_60(lumo));
        Recording recording(daemon, "a");
        ASSERT_TRUE(lumo.write_line(load_line(set.path() / "map.osu")));
        const auto loaded = lumo.read_until<Event::Loaded>(20s);
        ASSERT_TRUE(loaded && loaded->has_audio) << lumo.stderr_text();
        ASSERT_TRUE(lumo.read_until<Event::Ended>(90s).has_value()) << lumo.stderr_text();
        std::this_thread::sleep_for(300ms);
        const auto onsets = onsets_of(recording.stop());
        lumo.close_stdin();
        EXPECT_EQ(lumo.wait_exit(10s), 0);
        heard_text = describe(onsets);
        problems = {};
        const auto markers = markers_of(onsets);
        const auto hits = hits_of(onsets);
        problems.check(markers.size() == 2 && hits.size() == times.size(), "two markers and every hitsound");
        if (problems.none()) {
            problems.near(ms_between(markers[0], markers[1]), 60000.0, 1.0, "marker spacing");
            std::vector<double> late;
            for (std::size_t i = 0; i < times.size(); ++i) {
                late.push_back(ms_between(markers[0], hits[i]) + 1000.0 - times[i]);
                problems.between(late.back(), -5.0, 45.0, "lateness at " + std::to_string(times[i]));
            }
            // A minute on, the clock and the music still agree as they did at the start.
            problems.near(late.back(), late.front(), 20.0, "the last hitsound's lateness against the first's");
        }
        if (problems.none()) break;
    }
    problems.report(heard_text);
    RecordProperty("heard", heard_text);
}

// Each status from the renderer with the moment the test read it.
struct Heard {
    double t_ms;
    std::chrono::steady_clock::time_point at;
};

TEST(WallRecordedDrift, TheClockKeepsRealTimeAnHourIntoAMarathonWithoutSound) {
    LUMO_REQUIRE_LUMO();
    const auto map = lumo::testing::fixture("ppy-osu/osu.Game.Tests/Resources/Within Temptation - The Unforgiving (Armin) [Marathon].osu");
    LUMO_REQUIRE_FIXTURE(map);
    lumo::testing::TempDir run;
    // No sound server: the socket named is one nothing listens on. No display either: undrawn,
    // each status follows its tick at once, with no frame's drawing in between.
    LumoRenderer lumo({}, lumo::testing::environment_with({{"DISPLAY", std::nullopt},
                                                       {"PULSE_SERVER", "unix:" + (run.path() / "none").string()},
                                                       {"HOME", run.path().string()},
                                                       {"XDG_RUNTIME_DIR", run.path().string()}}));
    ASSERT_TRUE(lumo.write_line(R"({"cmd":"set_fps","fps":60})"));
    ASSERT_TRUE(lumo.write_line(load_line(map, 3000000)));
    ASSERT_TRUE(lumo.read_until<Event::Loaded>(60s).has_value()) << lumo.stderr_text();

    // A status is written once a second, right after a tick: read when it comes, each is that
    // tick's clock plus a delay that is never negative. The smallest delays of the first and
    // the last ten, a minute apart, give the clock's advance against real time.
    std::vector<Heard> heard;
    const auto first = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - first < 72s) {
        const auto status = lumo.read_until<Event::Status>(5s);
        ASSERT_TRUE(status.has_value()) << lumo.stderr_text();
        ASSERT_TRUE(status->playing);
        heard.push_back({status->t_ms, std::chrono::steady_clock::now()});
    }
    ASSERT_GE(heard.size(), 40u);
    const auto lag = [&](const Heard& h) {
        return std::chrono::duration<double, std::milli>(h.at - first).count() - (h.t_ms - heard.front().t_ms);
    };
    const auto least_lag = [&](auto from, auto to) {
        return *std::min_element(from, to, [&](const Heard& a, const Heard& b) { return lag(a) < lag(b); });
    };
    const Heard early = least_lag(heard.begin(), heard.begin() + 10);
    const Heard late = least_lag(heard.end() - 10, heard.end());
    const double wall_ms = std::chrono::duration<double, std::milli>(late.at - early.at).count();
    ASSERT_GE(wall_ms, 50000.0);
    EXPECT_GE(early.t_ms, 3000000.0);
    EXPECT_NEAR(late.t_ms - early.t_ms, wall_ms, 5.0);
    RecordProperty("advance_ms", std::to_string(late.t_ms - early.t_ms));
    RecordProperty("wall_ms", std::to_string(wall_ms));
    lumo.close_stdin();
    EXPECT_EQ(lumo.wait_exit(10s), 0);
}

} // namespace
} // namespace lumo::wall::recorded
