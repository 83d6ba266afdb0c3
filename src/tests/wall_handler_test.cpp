// The command handler's rows on a loaded track: what each leaves in the options and the scene,
// the bounds of `seek`, which commands answer with `status`, and the pp back-fill's results.

#include "src/tests/wall_playback_support.hpp"
#include "quillon/hitsound/wav.hpp"
#include "src/wall/playback_rules.hpp"
#include "src/wall/pp_worker.hpp"

#include <gtest/gtest.h>

namespace lumo::wall {
namespace {

using testing::PlaybackRig;

// Adds one per line that holds the text, however often it occurs there. The text is the exact
// serialised form, without spaces. The fixture's lines() hands over what came since its last call,
// so a caller that asks after each command can expect exactly 1.
std::size_t status_count(const std::vector<std::string>& lines) {
    std::size_t n = 0;
    for (const auto& line : lines) n += line.find(R"("event":"status")") != std::string::npos;
    return n;
}

TEST(WallHandler, EveryRowAnswersWithOneStatusWhileATrackIsLoaded) {
    PlaybackRig t;
    // Several display settings are kept twice, in the app and in the scene. With a scene in place
    // the checks below can read both copies and catch a row that sets only one of them.
    t.app.scene.emplace(*t.app.model, 1280, 720);
    // Needs a value here, or the check after the rows could not tell a cleared time from one that
    // was never set.
    t.app.last_redraw = t.clock.now();
    // Two rows carry values beyond their range on purpose: cursor size 7 must end as 2 and
    // background opacity -3 as 0.
    const std::vector<Command> rows{
        Command::Pause{},           Command::Resume{},          Command::Seek{5000},
        Command::SetSpeed{1.0f},    Command::SetFail{true},     Command::SetLoop{false},
        Command::Status{},          Command::SetOffset{-20},    Command::SetBeatmapHitsounds{false},
        Command::SetHud{true},      Command::SetPp{false},      Command::SetHitAnimations{false},
        Command::SetBreakLighten{true}, Command::SetCursor{false}, Command::SetCursorSize{7.0f},
        Command::SetSnakingIn{false}, Command::SetSnakingOut{false}, Command::SetCursorTrail{false},
        Command::SetCursorRipples{true}, Command::SetFade{false}, Command::SetGameplayHidden{true},
        Command::SetBgOpacity{-3.0f}, Command::SetHidden{true},  Command::SetVideo{false},
        Command::SetFps{30},        Command::SetFfmpegBins{"/opt/ff/ffmpeg", std::nullopt}};
    for (const auto& row : rows) {
        t.app.handle_command(row);
        EXPECT_EQ(status_count(t.events.lines()), 1u) << row.index();
    }
    const auto& app = t.app;
    const auto& scene = *app.scene;
    EXPECT_FALSE(app.looping);
    EXPECT_EQ(app.audio_offset_ms, -20.0f);
    EXPECT_FALSE(app.beatmap_hitsounds);
    EXPECT_TRUE(app.hud && scene.hud_enabled);
    EXPECT_TRUE(!app.hit_animations && !scene.hit_animations);
    EXPECT_TRUE(app.break_lighten && scene.break_lighten);
    EXPECT_TRUE(!app.cursor && !scene.cursor_enabled);
    EXPECT_EQ(app.cursor_size, 2.0f);
    EXPECT_TRUE(!app.snaking_in && !scene.snaking_in && !app.snaking_out && !scene.snaking_out);
    EXPECT_TRUE(!app.cursor_trail && !scene.cursor_trail && app.cursor_ripples && scene.cursor_ripples);
    EXPECT_FALSE(app.fade);
    EXPECT_TRUE(app.gameplay_hidden && scene.gameplay_hidden);
    EXPECT_EQ(app.bg_opacity, 0.0f);
    EXPECT_FALSE(scene.background_opacity);  // the scene shows no background
    EXPECT_TRUE(app.hidden);
    EXPECT_FALSE(app.video_on);
    EXPECT_EQ(app.fps_cap, 30u);
    EXPECT_FALSE(app.last_redraw);  // the pacing starts over
    EXPECT_EQ(app.ffmpeg_path, std::filesystem::path("/opt/ff/ffmpeg"));
    // The row named no ffprobe, so this path stays empty while ffmpeg_bins_set still records that
    // the command came.
    EXPECT_FALSE(app.ffprobe_path);
    EXPECT_TRUE(app.ffmpeg_bins_set);

    // Hidden stays on under the Hidden mod.
    t.app.mods_hidden = true;
    t.app.handle_command(Command::SetHidden{false});
    EXPECT_TRUE(t.app.hidden);
    EXPECT_EQ(status_count(t.events.lines()), 1u);

    t.app.handle_command(Command::Unload{});
    // Compares the whole list, so a status line next to `unloaded` would fail here.
    EXPECT_EQ(t.events.lines(), (std::vector<std::string>{R"({"event":"unloaded"})"}));
    for (const auto& row : {Command{Command::Status{}}, Command{Command::Seek{100}}, Command{Command::Resume{}}}) {
        t.app.handle_command(row);
        EXPECT_TRUE(t.events.lines().empty()) << row.index();
    }
    EXPECT_FALSE(t.app.user_paused);  // resume without a track only clears the user pause
}

TEST(WallHandler, SeekStaysWithinTheTrackAndJumpsTheClock) {
    struct Case {
        std::optional<float> duration;  // none: the map's own
        float ms;
        double target;  // with "end" as the duration
    };
    // A marker, not a time. It cannot be mistaken for a real target, since seek never lands below
    // 0.
    constexpr double end = -1;
    for (const auto& c : std::vector<Case>{{std::nullopt, -100, 0},
                                          {std::nullopt, 1e9f, end},
                                          {std::nullopt, 30000, 30000},
                                          {300.0f, 200, 0}}) {  // a track under 500 ms
        PlaybackRig t;
        if (c.duration) t.app.duration_ms = *c.duration;
        // The upper bound is 500 ms before the end. For the 300 ms track that gives 300 - 500 =
        // -200, so the lower bound of 0 wins and a seek to 200 lands on 0.
        const double expected = c.target == end ? t.app.duration_ms - 500.0 : c.target;
        t.app.handle_command(Command::Seek{c.ms});
        EXPECT_DOUBLE_EQ(t.app.clock_ms, expected) << c.ms;
        EXPECT_EQ(t.app.pending_target_ms, std::optional<double>(expected)) << c.ms;
        // The cursor has to move with the clock, to the place hitsounds_through gives for the same
        // target; otherwise hitsounds and clock would disagree after the jump.
        EXPECT_EQ(t.app.hitsound_cursor, hitsounds_through(t.app.hitsound_events, expected)) << c.ms;
    }
    // The video restarts only for a jump of more than 500 ms back or 2000 ms forward.
    for (const auto& [jump, resets] : std::vector<std::pair<double, bool>>{{-600, true}, {2500, true}, {-400, false}, {1500, false}}) {
        EXPECT_EQ(seek_resets_video(jump), resets) << jump;
    }
}

TEST(WallHandler, SeekAfterTheMusicEndedRestartsItAndAPausedTrackStaysPaused) {
    PlaybackRig t;
    // A real music file for the restart to open.
    std::vector<float> values(2 * 44100 * 2, 0.0f);
    // Two seconds of stereo silence: 2 × 44100 frames × 2 channels = 176400 values.
    const auto bytes = quillon::hitsound::transcode_to_wav(values);
    t.dir.write("set/audio.wav", std::string(bytes.begin(), bytes.end()));
    t.app.music = t.dir.path / "set/audio.wav";
    t.app.handle_command(Command::Pause{});
    t.app.music_ended = true;
    // Makes sure that any music found after the seek was started by the seek.
    ASSERT_FALSE(t.app.audio->has_music());
    t.app.handle_command(Command::Seek{1000});
    EXPECT_TRUE(t.app.audio->has_music());
    EXPECT_FALSE(t.app.music_ended);
    // Restarting ended music must not undo the pause: the music is there again, but the track does
    // not run.
    EXPECT_FALSE(t.app.playing);
    EXPECT_TRUE(t.app.user_paused);
}

TEST(WallHandler, SpeedIsBoundedAndTheModsRateApplies) {
    struct Case {
        std::uint32_t mods;
        float x;
        float user_speed, rate;
    };
    // Two limits apply in turn. The asked speed is first held to 0.05 to 16, then multiplied by
    // the mod's rate and capped at 16 again. So 12 × 1.5 = 18 becomes 16, while 40 becomes 16 and
    // then 16 × 0.75 = 12.
    for (const auto& c : std::vector<Case>{{0, 0.01f, 0.05f, 0.05f}, {64, 2.0f, 2.0f, 3.0f}, {64, 12.0f, 12.0f, 16.0f},
                                          {512, 1.0f, 1.0f, 1.5f}, {256, 40.0f, 16.0f, 12.0f}}) {
        PlaybackRig t;
        // No load with mods runs here, so the rate and pitch rule that a load would derive from
        // them are set by hand.
        t.app.mod_rate = c.mods == 256 ? 0.75f : (c.mods == 0 ? 1.0f : 1.5f);
        t.app.keep_pitch = c.mods != 512;
        t.app.handle_command(Command::SetSpeed{c.x});
        EXPECT_EQ(t.app.user_speed, c.user_speed) << c.mods << " " << c.x;
        EXPECT_FLOAT_EQ(t.app.rate, c.rate) << c.mods << " " << c.x;
        const auto events = t.events.events();
        ASSERT_EQ(events.size(), 1u);
        // The status reports the effective rate as its speed, not the speed the user asked for.
        EXPECT_FLOAT_EQ(std::get<Event::Status>(events[0].value).speed, c.rate);
    }
}

TEST(WallHandler, PpResultsApplyOnlyToTheirOwnLoad) {
    PlaybackRig t;
    t.app.handle_command(Command::SetPp{true});  // starts a real back-fill of the loaded map
    EXPECT_EQ(status_count(t.events.lines()), 1u);
    const auto old_model = t.app.model;
    auto fresh = std::make_shared<quillon::GameModel>(*old_model);
    fresh->pp_timeline = {{0, 1}, {1000, 2}, {2000, 3}};

    // A sequence number that differs from the current load drops the result without a word, even
    // though its model is usable.
    t.app.handle_command(Command::PpReady{t.app.load_seq + 1, fresh});  // for a newer load
    EXPECT_EQ(t.app.model, old_model);
    EXPECT_TRUE(t.events.lines().empty());

    // Right load but no model: the build failed. The old model stays and only the log tells of it,
    // with no event.
    t.app.handle_command(Command::PpReady{t.app.load_seq, nullptr});
    EXPECT_TRUE(t.log.has(log::Level::Warn, "PP 补算失败(保持无 PP 显示)"));
    EXPECT_TRUE(t.events.lines().empty());
    EXPECT_EQ(t.app.model, old_model);

    // Taken before the move empties `fresh`. Comparing addresses afterwards shows that the app
    // took over this very object and not a copy.
    const auto* raw = fresh.get();
    t.app.handle_command(Command::PpReady{t.app.load_seq, std::move(fresh)});
    EXPECT_EQ(t.app.model.get(), raw);
    EXPECT_TRUE(t.log.has(log::Level::Info, "PP 补算完成:时间线 3 条,已热注入"));
    EXPECT_EQ(status_count(t.events.lines()), 1u);
}

TEST(WallHandler, ThePpWorkerBuildsFromACopyOfTheBeatmapAndPostsItsLoad) {
    PlaybackRig t;
    std::vector<Command> posted;
    // The worker runs on the calling thread here, so both results are in `posted` once the calls
    // return. The 7 is the load's sequence number, which must come back unchanged for the handler
    // to match it.
    pp_worker(PpJob{t.map_file, 0, false, 7}, [&](Command c) { posted.push_back(std::move(c)); });
    pp_worker(PpJob{t.dir.path / "missing.osu", 0, false, 8}, [&](Command c) { posted.push_back(std::move(c)); });
    ASSERT_EQ(posted.size(), 2u);
    const auto* good = posted[0].get_if<Command::PpReady>();
    ASSERT_TRUE(good && good->model);
    EXPECT_EQ(good->load_seq, 7u);
    EXPECT_EQ(good->model->objects.size(), t.app.model->objects.size());
    const auto* bad = posted[1].get_if<Command::PpReady>();
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->load_seq, 8u);
    // A beatmap that cannot be read still posts a result, with an empty model, which the handler
    // turns into its warning.
    EXPECT_FALSE(bad->model);
}

} // namespace
} // namespace lumo::wall
