// The playback clock on the test clock with a recorded engine: following the music, jumps and
// stalls, the freeze watchdog, the sounds it starts and the end of the track.

#include "src/tests/wall_playback_support.hpp"
#include "src/wall/playback_rules.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace lumo::wall {
namespace {

using testing::Circle;
using testing::PlaybackRig;

TEST(WallPlaybackRules, PansGainsCursorsAndWantedSpans) {
    struct Pan {
        double x, pan;
    };
    for (const auto& c : std::vector<Pan>{{512, 0.8}, {0, -0.8}, {256, 0.0}, {300, 0.14}, {-1000, -1.0}, {5000, 1.0}}) {
        EXPECT_DOUBLE_EQ(pan_of_x(c.x), c.pan) << c.x;
    }
    EXPECT_DOUBLE_EQ(one_shot_gain(0, 0.36), 0.05 * 0.36);  // below 5 % counts as 5 %
    EXPECT_DOUBLE_EQ(one_shot_gain(50, 0.36), 0.5 * 0.36);
    EXPECT_DOUBLE_EQ(one_shot_gain(100, 0.0), 0.0);
    EXPECT_DOUBLE_EQ(storyboard_gain(150, 0.5), 0.5);
    EXPECT_DOUBLE_EQ(storyboard_gain(-20, 0.5), 0.0);

    std::vector<quillon::hitsound::HitsoundEvent> events(4);
    for (std::size_t i = 0; i < 4; ++i) events[i].time = std::vector<double>{100, 200, 200, 300}[i];
    EXPECT_EQ(hitsounds_through(events, 99.9), 0u);
    EXPECT_EQ(hitsounds_through(events, 200), 3u);  // at the time counts as due
    EXPECT_EQ(hitsounds_through(events, 1e9), 4u);

    quillon::hitsound::LoopingSound slider;
    slider.spans = {{1000, 2000}, {3000, 3500}};
    quillon::hitsound::LoopingSound spinner = slider;
    spinner.source = quillon::hitsound::SpinnerSource{};
    struct Span {
        const quillon::hitsound::LoopingSound* loop;
        double t;
        std::optional<std::size_t> wanted;
    };
    for (const auto& c : std::vector<Span>{{&slider, 999, std::nullopt},
                                          {&slider, 1000, 0},
                                          {&slider, 2000, 0},
                                          {&slider, 2001, std::nullopt},
                                          {&slider, 3200, 1},
                                          {&spinner, 2240, 0},  // the spin fades 240 ms past its span
                                          {&spinner, 2241, std::nullopt},
                                          {&spinner, 3740, 1}}) {
        EXPECT_EQ(wanted_span(*c.loop, c.t), c.wanted) << c.t;
    }
}

TEST(WallClock, FollowsTheMusicWithASlewAndSnapsWhenFarAway) {
    PlaybackRig t(testing::circles_map(testing::sixteen_and_late()), 10000);
    // Music 100 ms ahead: 80 ms this tick (no elapsed time yet), the rest on the next.
    t.frame(0, 10100);
    EXPECT_DOUBLE_EQ(t.app.clock_ms, 10080);
    t.frame(16, 10116);
    EXPECT_DOUBLE_EQ(t.app.clock_ms, 10116);
    // Behind by 300 ms: a snap, and the hitsounds at 11 s and 12 s are skipped, not burst.
    const auto before = t.recorder.starts.size();
    t.frame(16, 12432);
    EXPECT_DOUBLE_EQ(t.app.clock_ms, 12432);
    EXPECT_EQ(t.recorder.starts.size(), before);
    // From there on the next one plays on time.
    t.frame(600, 13032);  // a 600 ms gap is a jump too: 13 s is skipped
    EXPECT_EQ(t.recorder.starts.size(), before);
    for (double music = 13048; music <= 14048; music += 16) t.frame(16, music);
    EXPECT_EQ(t.one_shot_times(), (std::vector<double>{14000}));
}

TEST(WallClock, AfterASeekTheOldMusicPositionIsIgnoredUntilTheMusicArrives) {
    struct Case {
        double run_ms;       // how far the clock runs on before the music arrives
        double music_at;     // where it arrives
        double clock_after;  // the clock after that tick
    };
    for (const auto& c : std::vector<Case>{{50, 60100, 60100}, {400, 60100, 60100}}) {
        PlaybackRig t;
        t.frame(0, 10000);
        t.app.handle_command(Command::Seek{60000});
        t.frame(5, 10000);  // the jump's first tick counts no time
        t.frame(c.run_ms, 10000);
        EXPECT_DOUBLE_EQ(t.app.clock_ms, 60000 + c.run_ms) << c.run_ms;
        ASSERT_TRUE(t.app.pending_target_ms) << c.run_ms;
        t.frame(0, c.music_at);
        EXPECT_DOUBLE_EQ(t.app.clock_ms, c.clock_after) << c.run_ms;
        EXPECT_FALSE(t.app.pending_target_ms) << c.run_ms;
    }
}

TEST(WallClock, OneShotsCarryTheirGainAndPanAndNeedBothVolumes) {
    PlaybackRig t(testing::circles_map({{512, 1000}, {0, 2000}, {256, 3000}, {300, 4000}, {256, 20000}}));
    t.app.handle_command(Command::SetMaster{0.5f});
    t.app.handle_command(Command::SetHitsVolume{0.8f});
    for (int ms = 0; ms <= 4000; ms += 100) t.frame(ms == 0 ? 0 : 100, ms);
    ASSERT_EQ(t.one_shot_times(), (std::vector<double>{1000, 2000, 3000, 4000}));
    const std::vector<double> pans{0.8, -0.8, 0.0, 0.14};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(t.recorder.starts[i].pan, pans[i]);
        EXPECT_NEAR(t.recorder.starts[i].gain_db, gain_db(0.4), 1e-5);
        EXPECT_EQ(t.recorder.starts[i].rate, 1.0);
    }
    for (const auto& silence : {Command{Command::SetMaster{0}}, Command{Command::SetHitsVolume{0}}}) {
        PlaybackRig quiet(testing::circles_map({{256, 1000}, {256, 20000}}));
        quiet.app.handle_command(silence);
        quiet.frame(0, 0);
        quiet.frame(1500, 1500);
        quiet.frame(16, 1516);
        EXPECT_TRUE(quiet.recorder.starts.empty());
        EXPECT_EQ(quiet.app.hitsound_cursor, 1u);  // passed over, never played late
    }
}

TEST(WallClock, AnOffsetSchedulesEarlierAndMovesTheCursor) {
    PlaybackRig t;
    t.frame(0, 0);
    t.app.handle_command(Command::SetOffset{100});
    t.frame(16, 16);
    for (double ms = 16; ms < 1700; ms += 16) t.frame(16, ms + 16);
    // Each sound starts once the clock is within 100 ms of it.
    ASSERT_EQ(t.one_shot_times(), (std::vector<double>{1000}));
    EXPECT_LE(t.recorder.starts[0].t_ms - 1000, 16);
    EXPECT_GE(t.recorder.starts[0].t_ms, 1000);
    const double clock_at_start = t.recorder.starts[0].t_ms - 100;
    EXPECT_LT(clock_at_start, 1000);
    // Moving the offset back does not replay what was heard.
    t.app.handle_command(Command::SetOffset{0});
    EXPECT_EQ(t.app.hitsound_cursor, 1u);
    t.app.handle_command(Command::SetOffset{300});  // 2000 is now due
    EXPECT_EQ(t.app.hitsound_cursor, 2u);
}

TEST(WallClock, TheTrackEndsAtThePlaysEndOrWhenALongerMusicStops) {
    // The music stops (no position) before the last object: the clock runs on alone.
    {
        PlaybackRig t(testing::circles_map({{256, 1000}, {256, 3000}}), 2000, false);
        const double end = play_end_ms(*t.app.model);
        t.frame(0, 2000);
        t.frame(16, std::nullopt);
        while (t.app.playing && t.app.clock_ms < end + 1000) t.frame(16, std::nullopt);
        EXPECT_FALSE(t.app.playing);
        EXPECT_GE(t.app.clock_ms, end);
        EXPECT_LT(t.app.clock_ms, end + 16.001);
        EXPECT_EQ(t.events.lines(), (std::vector<std::string>{R"({"event":"ended"})"}));
        EXPECT_TRUE(t.log.has(log::Level::Info, "[play] 曲终,请求下一首"));
        t.frame(16, std::nullopt);
        t.frame(16, std::nullopt);
        EXPECT_TRUE(t.events.lines().empty());  // once per run
    }
    // A long outro: past the play's end the music still plays, and the end comes when it stops.
    {
        PlaybackRig t(testing::circles_map({{256, 1000}}), 0, false);
        const double end = play_end_ms(*t.app.model);
        double music = 0;
        t.frame(0, music);
        for (; music < end + 5000; music += 16) t.frame(16, music + 16);
        EXPECT_TRUE(t.app.playing);
        t.frame(16, std::nullopt);
        EXPECT_FALSE(t.app.playing);
        EXPECT_EQ(t.events.lines(), (std::vector<std::string>{R"({"event":"ended"})"}));
    }
}

TEST(WallClock, LoopingRewindsWithANewRunAndNeverEnds) {
    PlaybackRig t(testing::circles_map({{256, 1000}, {256, 2000}}), 2500);
    const double end = play_end_ms(*t.app.model);
    t.frame(0, std::nullopt);
    while (t.app.clock_ms < end - 20) t.frame(16, std::nullopt);
    t.frame(16, std::nullopt);
    t.frame(16, std::nullopt);
    EXPECT_LT(t.app.clock_ms, 100);
    EXPECT_TRUE(t.app.playing);
    EXPECT_EQ(t.app.hitsound_cursor, 0u);
    EXPECT_EQ(t.app.pending_target_ms, std::optional<double>(0.0));
    // The next run plays its hitsounds again.
    while (t.app.clock_ms < 2100) t.frame(16, std::nullopt);
    EXPECT_EQ(t.one_shot_times(), (std::vector<double>{1000, 2000}));
    for (const auto& line : t.events.lines()) EXPECT_EQ(line.find("ended"), std::string::npos) << line;
}

TEST(WallClock, FrozenMusicRebuildsOnceWhenEnoughIsLeftElseCountsAsEnded) {
    struct Case {
        float start;     // the music freezes there; the play ends at 81 s
        int rebuilds;
    };
    for (const auto& c : std::vector<Case>{{71000, 0}, {61000, 1}}) {
        PlaybackRig t(testing::circles_map(testing::sixteen_and_late()), c.start);
        const double frozen = c.start;
        for (int i = 0; i < 140; ++i) t.frame(16, frozen);  // 2.2 s without a move
        EXPECT_EQ(static_cast<int>(t.opener.opens.size()), c.rebuilds) << c.start;
        if (c.rebuilds == 1) {
            EXPECT_TRUE(t.log.has(log::Level::Warn,
                                  "[audio] BGM 位置冻结超过 2s(设备热拔/流管理线程死亡),重建音频管线"));
            EXPECT_FALSE(t.app.music_ended);
            // The new output comes, and its music does not move either.
            t.app.handle_event(WallUserEvent{AudioOpened{testing::null_pipeline(), t.opener.opens.back()}});
            for (int i = 0; i < 140; ++i) t.frame(16, frozen);
            EXPECT_EQ(t.opener.opens.size(), 1u) << "rebuilt only once";
        }
        EXPECT_TRUE(t.app.music_ended) << c.start;
        EXPECT_TRUE(t.log.has(log::Level::Info, "[audio] BGM 不再前进,按音频结束处理")) << c.start;
        // From then on the clock runs free on the system clock.
        const double at = t.app.clock_ms;
        t.frame(1000, frozen);
        EXPECT_NEAR(t.app.clock_ms, at + 1000, 1e-6) << c.start;
    }
}

TEST(WallClock, TempoWaitHoldsTheClockAndPauseCountsNoTime) {
    PlaybackRig t;
    t.frame(0, std::nullopt);
    t.frame(100, std::nullopt);
    EXPECT_DOUBLE_EQ(t.app.clock_ms, 100);
    t.app.tempo_pending = true;
    t.frame(500, std::nullopt);
    EXPECT_DOUBLE_EQ(t.app.clock_ms, 100);
    t.app.tempo_pending = false;
    t.app.handle_command(Command::Pause{});
    EXPECT_TRUE(t.app.user_paused);
    t.frame(400, std::nullopt);
    t.frame(400, std::nullopt);
    t.app.handle_command(Command::Resume{});
    t.frame(5000, std::nullopt);  // the paused time is not counted
    t.frame(16, std::nullopt);
    EXPECT_NEAR(t.app.clock_ms, 116, 1e-6);
    EXPECT_TRUE(t.recorder.starts.empty());
}

// The music plays on through a pause's fade-out while the clock holds. The resume takes it back
// to the clock, its old place is not followed meanwhile, and the hitsound the fade passed over
// plays once, on time.
TEST(WallClock, AResumeTakesTheMusicBackToTheHeldClock) {
    PlaybackRig t;
    for (double ms = 0; ms <= 4800; ms += 16) t.frame(ms == 0 ? 0 : 16, ms);
    const double held = t.app.clock_ms;
    t.app.handle_command(Command::Pause{});
    for (double music = held; music <= held + 500; music += 16) t.frame(16, music);
    EXPECT_DOUBLE_EQ(t.app.clock_ms, held);
    t.app.handle_command(Command::Resume{});
    EXPECT_EQ(t.app.pending_target_ms, held);
    t.frame(16, held + 500);
    for (double music = held + 32; music <= 5300; music += 16) t.frame(16, music);
    EXPECT_EQ(t.one_shot_times(), (std::vector<double>{1000, 2000, 3000, 4000, 5000}));
    ASSERT_FALSE(t.recorder.starts.empty());
    EXPECT_GE(t.recorder.starts.back().t_ms, 5000);
    EXPECT_LT(t.recorder.starts.back().t_ms, 5016 + 1e-9);
}

TEST(WallClock, SilentTrackIntegratesAMinuteFrameByFrameWithoutDrift) {
    PlaybackRig t(testing::circles_map(testing::sixteen_and_late()), 3'000'000);
    t.app.audio.reset();
    // Past the play's end a free-running clock would end; an hour-long play is what matters here.
    t.app.model->snapshots.back().time = 4'000'000;
    t.frame(0, std::nullopt);
    for (int i = 0; i < 60 * 144; ++i) t.frame(1000.0 / 144.0, std::nullopt);
    EXPECT_NEAR(t.app.clock_ms, 3'060'000, 0.01);
}

} // namespace
} // namespace lumo::wall
