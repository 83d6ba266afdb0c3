// The renderer's loop handling on a hand-stepped loop and clock: frame pacing, the fps window,
// `status` once a second, the command batches, quit and the window events.

#include "platform/gpu/recording_surface.hpp"
#include "src/tests/load_command.hpp"
#include "src/tests/wall_support.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace lumo::wall {
namespace {

using namespace std::chrono_literals;
using testing::about_to_wait;
using testing::AppFixture;
using testing::load;
using Kind = window::WindowEvent::Kind;

// Delivers the redraw a window system would send after a request; the test window only counts
// requests, so each test decides when a frame takes place.
void redraw(AppFixture& f) { f.app.handle_event(window::WindowEvent{Kind::RedrawRequested, 1, 0, 0}); }

TEST(WallPacing, CapThirtyRequestsFramesAThirtiethOfASecondApart) {
    AppFixture f;
    f.app.model = std::make_shared<quillon::GameModel>();
    f.app.fps_cap = 30;
    auto& window = f.open_window();
    // Stand in for a surface so the model-without-surface branch does not take over.
    auto surface = quillon::SurfaceRenderer::create(16, 9, {std::vector<std::uint8_t>(16, 0), 2, 2},
                                                    std::make_unique<gpu::RecordingSurface>());
    ASSERT_TRUE(surface.has_value()) << surface.error().message();
    f.app.surface = std::move(*surface);

    about_to_wait(f);
    EXPECT_EQ(window.redraws_requested, 1);
    // The clock stands still from the request through the redraw to the next pass, so the deadline
    // is measured from one instant: 1000 / 30 = 33.333 ms.
    const Instant first = f.clock.now();
    redraw(f);

    about_to_wait(f);
    EXPECT_EQ(window.redraws_requested, 1);
    const auto deadline = f.loop.take_deadline();
    ASSERT_TRUE(deadline.has_value());
    const double apart_ms = std::chrono::duration<double, std::milli>(*deadline - first).count();
    EXPECT_NEAR(apart_ms, 33.333, 0.001);

    // 33 ms is a third of a millisecond early: nothing is requested and the deadline stays where
    // it was instead of moving on with the clock. 334 us more makes 33.334 ms, just past it.
    f.clock.advance(33ms);
    about_to_wait(f);
    EXPECT_EQ(window.redraws_requested, 1);
    EXPECT_EQ(f.loop.take_deadline(), deadline);
    f.clock.advance(334us);
    about_to_wait(f);
    EXPECT_EQ(window.redraws_requested, 2);
    EXPECT_FALSE(f.loop.take_deadline().has_value());
}

// Each redraw answers the request before it, and without a cap the next pass asks again at once
// though the clock never moves. There is no surface here, so even a frame that draws nothing keeps
// the requests going.
TEST(WallPacing, NoCapRequestsAFrameAfterEveryFrame) {
    AppFixture f;
    auto& window = f.open_window();
    for (int i = 1; i <= 5; ++i) {
        about_to_wait(f);
        EXPECT_EQ(window.redraws_requested, i);
        redraw(f);
    }
    EXPECT_FALSE(f.loop.take_deadline().has_value());
}

TEST(WallPacing, AModelWithoutSurfaceWakesEveryFifteenMillisecondsAndReportsEverySecond) {
    AppFixture f;
    f.app.model = std::make_shared<quillon::GameModel>();
    f.app.playing = true;
    // Passes fall on multiples of 15 ms: 66 * 15 = 990 is short of a second, 67 * 15 = 1005 is
    // past it. Whether the next second counts from there or from 1 s, 2010 is the first multiple
    // to reach its end, and the last pass is at 2085.
    for (int i = 0; i < 140; ++i) {
        about_to_wait(f);
        const auto deadline = f.loop.take_deadline();
        ASSERT_TRUE(deadline.has_value());
        EXPECT_EQ(*deadline - f.clock.now(), 15ms);
        f.clock.advance(15ms);
    }
    // 140 passes of 15 ms: status at 1.005 s and at 2.010 s.
    EXPECT_EQ(f.events.events().size(), 2u);
}

// A fresh app is not playing, so it has no need of the 15 ms wake-ups; 300 ms into the second, 700
// ms are left until the next status.
TEST(WallPacing, APausedTrackWithoutSurfaceWakesOnlyForTheNextSecond) {
    AppFixture f;
    f.app.model = std::make_shared<quillon::GameModel>();
    f.clock.advance(300ms);
    about_to_wait(f);
    const auto deadline = f.loop.take_deadline();
    ASSERT_TRUE(deadline.has_value());
    EXPECT_EQ(*deadline - f.clock.now(), 700ms);
    f.clock.advance(700ms);
    about_to_wait(f);
    EXPECT_EQ(f.events.events().size(), 1u) << "the status of that second";
    ASSERT_TRUE(f.loop.take_deadline().has_value());
}

TEST(WallPacing, NothingToDrawMeansSleepingUntilTheNextEvent) {
    AppFixture f;
    about_to_wait(f);
    EXPECT_FALSE(f.loop.take_deadline().has_value());
    f.app.model = std::make_shared<quillon::GameModel>();
    about_to_wait(f);
    EXPECT_TRUE(f.loop.take_deadline().has_value());
    // Once the track is gone the loop waits without a deadline again, instead of spinning on a
    // deadline that has passed.
    f.app.model.reset();
    // Moves past the deadline set above, so one carried over from the loaded track would be
    // overdue here.
    f.clock.advance(1s);
    about_to_wait(f);
    EXPECT_FALSE(f.loop.take_deadline().has_value());
}

TEST(WallFps, CountsRedrawsOfTheLastFullSecondAlsoWhenNothingWasDrawn) {
    AppFixture f;
    f.app.model = std::make_shared<quillon::GameModel>();
    f.open_window();
    // Redraw k comes at (k - 1) * 50 ms, so number 21 is at 1000 ms and the last, number 24, at
    // 1150 ms; 22 to 24 are the 3 counted in the second window.
    for (int i = 0; i < 24; ++i) {
        redraw(f);
        f.clock.advance(50ms);
    }
    // Redraw 21 came at 1.0 s: it closed the first window with 21 frames and wrote status.
    const auto events = f.events.events();
    ASSERT_EQ(events.size(), 1u);
    const auto* status = events[0].get_if<Event::Status>();
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->fps, 21u);
    EXPECT_EQ(f.app.measured_fps, 21u);
    EXPECT_EQ(f.app.frame_count, 3u);
}

TEST(WallFps, AFrameWithEverythingInPlaceIsPresentedBlack) {
    AppFixture f;
    auto owned = std::make_unique<gpu::RecordingSurface>();
    // Kept because the surface takes ownership in the next line; it is valid as long as
    // f.app.surface holds that renderer.
    gpu::RecordingSurface* recording = owned.get();
    auto surface = quillon::SurfaceRenderer::create(16, 9, {std::vector<std::uint8_t>(16, 0), 2, 2}, std::move(owned));
    ASSERT_TRUE(surface.has_value());
    f.app.surface = std::move(*surface);
    f.app.surface->resize(32, 18);
    f.app.model = std::make_shared<quillon::GameModel>();
    // Fills in model, atlas and skin but not yet the scene, so that the first redraw differs from
    // the second in that one part alone.
    f.app.model->snapshots.emplace_back();
    f.app.atlas.emplace();
    f.app.loaded_skin.emplace();
    redraw(f);
    EXPECT_EQ(recording->presented, 0);  // no scene yet: nothing drawn, still counted
    EXPECT_EQ(f.app.frame_count, 1u);
    f.app.scene.emplace(*f.app.model, 16, 9);
    redraw(f);
    EXPECT_EQ(recording->presented, 1);
    const auto& passes = recording->recorder().passes;
    ASSERT_FALSE(passes.empty());
    ASSERT_TRUE(passes.front().clear.has_value());
    EXPECT_EQ(*passes.front().clear, (gpu::Rgba{0, 0, 0, 1}));
    EXPECT_EQ(f.app.frame_count, 2u);
}

TEST(WallCommands, ABurstOfLoadsRunsOnlyTheLastOneAndLogsTheSkippedCount) {
    testing::CapturingSink log;
    AppFixture f;
    f.app.model = std::make_shared<quillon::GameModel>();
    for (auto& c : {load("a.osz"), load("b.osz"), load("c.osz"), Command(Command::Pause{})}) f.commands->append(c);
    // CommandsPending carries no command; it only tells the app to empty the queue, so one event
    // is enough for all four. The loads of a and b are dropped in favour of c, and the pause
    // behind them still runs.
    f.app.handle_event(WallLoopEvent(std::in_place_index<1>, CommandsPending{}));
    EXPECT_TRUE(log.has(log::Level::Info, "[load] 合并连续切歌,跳过中间 2 首"));
    EXPECT_TRUE(f.commands->take_all().empty());
    // Two commands ran, each followed by status; the load of a missing archive said why it failed.
    const auto events = f.events.events();
    ASSERT_EQ(events.size(), 3u);
    ASSERT_NE(events[0].get_if<Event::Error>(), nullptr);
    EXPECT_TRUE(events[0].get_if<Event::Error>()->message.starts_with("解析 c.osz"));
    EXPECT_NE(events[1].get_if<Event::Status>(), nullptr);
    EXPECT_NE(events[2].get_if<Event::Status>(), nullptr);

    // Later CommandsPending of the same burst find the queue empty: nothing runs.
    f.app.handle_event(WallLoopEvent(std::in_place_index<1>, CommandsPending{}));
    // events() gives what was written since the last call, so an empty list means that this second
    // event wrote nothing.
    EXPECT_TRUE(f.events.events().empty());
}

TEST(WallCommands, StatusWritesTheStateOnlyWhileATrackIsLoaded) {
    AppFixture f;
    f.app.handle_command(Command::Status{});
    EXPECT_TRUE(f.events.lines().empty());
    f.app.model = std::make_shared<quillon::GameModel>();
    f.app.clock_ms = 1500.5f;
    f.app.duration_ms = 9000.0f;
    f.app.user_speed = 1.5f;
    f.app.rate = 1.5f;
    f.app.measured_fps = 60;
    f.app.handle_command(Command::Status{});
    // Compared as text, so the key order and forms such as 9000.0 are fixed by this test for
    // whoever reads the output. The times and speeds are exact in binary and print without stray
    // digits.
    EXPECT_EQ(f.events.lines(), (std::vector<std::string>{
                                    R"({"event":"status","tMs":1500.5,"durationMs":9000.0,"playing":false,"speed":1.5,"userSpeed":1.5,"looping":true,"fps":60})"}));
}

TEST(WallCommands, QuitWritesExitedDropsTheTempoFileAndEndsTheLoop) {
    AppFixture f;
    f.app.model = std::make_shared<quillon::GameModel>();
    // The process id keeps test runs side by side from deleting each other's file.
    const auto file = std::filesystem::temp_directory_path() / ("lumo-quit-test-" + std::to_string(::getpid()));
    { std::ofstream(file) << "x"; }
    f.app.tempo_file = file;
    f.app.tempo_pending = true;
    f.app.handle_event(WallLoopEvent(std::in_place_index<1>, Command(Command::Quit{})));
    EXPECT_TRUE(f.loop.exited);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_FALSE(f.app.tempo_pending);
    EXPECT_EQ(f.app.load_generation->load(), 1u);
    // exited is the only line: unlike the load and the pause above, quit is not followed by a
    // status even with a track loaded.
    EXPECT_EQ(f.events.lines(), (std::vector<std::string>{R"({"event":"exited"})"}));
}

TEST(WallWindowEvents, ResizeKeepsSidesOfAtLeastOne) {
    AppFixture f;
    // A side of 0 is stored as 1, so a ratio of the two sides stays finite.
    f.app.handle_event(window::WindowEvent{Kind::Resized, 1, 800, 0});
    EXPECT_EQ(std::pair(f.app.window_width, f.app.window_height), std::pair(800u, 1u));
}

TEST(WallWindowEvents, OnlyThePreviewWindowEndsTheProcessWhenClosed) {
    AppFixture wallpaper;
    wallpaper.open_window();
    wallpaper.app.handle_event(window::WindowEvent{Kind::CloseRequested, 1, 0, 0});
    EXPECT_FALSE(wallpaper.loop.exited);
    EXPECT_TRUE(wallpaper.events.lines().empty());

    // A size given to the fixture makes it a preview; without one it is a wallpaper, where a close
    // request is ignored.
    AppFixture preview(std::pair(1280u, 720u));
    preview.open_window();
    preview.app.handle_event(window::WindowEvent{Kind::CloseRequested, 1, 0, 0});
    EXPECT_TRUE(preview.loop.exited);
    EXPECT_EQ(preview.events.lines(), (std::vector<std::string>{R"({"event":"exited"})"}));
}

TEST(WallWindowEvents, AWallpaperWindowDestroyedFromOutsideIsReportedAndReleased) {
    testing::CapturingSink log;
    AppFixture f;
    f.open_window();
    f.app.handle_event(window::WindowEvent{Kind::Destroyed, 1, 0, 0});
    // The app lets go of its window but keeps the loop running, so that the wallpaper can be
    // attached again later, as the log line announces.
    EXPECT_EQ(f.app.window, nullptr);
    EXPECT_FALSE(f.loop.exited);
    EXPECT_EQ(f.events.lines(), (std::vector<std::string>{R"({"event":"detached"})"}));
    EXPECT_TRUE(log.has(log::Level::Warn, "壁纸窗口被外部销毁,3 后重挂桌面"));

    // Without a window (already released) or in preview, nothing happens.
    f.app.handle_event(window::WindowEvent{Kind::Destroyed, 1, 0, 0});
    AppFixture preview(std::pair(1280u, 720u));
    preview.open_window();
    preview.app.handle_event(window::WindowEvent{Kind::Destroyed, 1, 0, 0});
    EXPECT_NE(preview.app.window, nullptr);
    // lines() too gives only what is new: the first detached was taken above, so the second
    // Destroyed wrote none.
    EXPECT_TRUE(f.events.lines().empty());
    EXPECT_TRUE(preview.events.lines().empty());
}

class FakeDesktop final : public Desktop {
public:
    void resink_wallpaper(NativeHandle) override { ++resinks; }
    std::optional<std::pair<std::uint32_t, std::uint32_t>> client_size(NativeHandle) override { return size; }
    // Dereferences size, so a test has to set it before the app can get here; client_size passes
    // an unset one on as it is.
    std::pair<std::uint32_t, std::uint32_t> fit_to_parent(NativeHandle, NativeHandle, const WallPlacement&) override {
        return *size;
    }
    bool desktop_covered(NativeHandle) override { return covered; }

    int resinks = 0;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> size;
    bool covered = false;
};

TEST(WallHousekeeping, RunsOnceASecondFollowsTheDesktopAndSettlesCoverChanges) {
    testing::CapturingSink log;
    AppFixture f;
    FakeDesktop desktop;
    f.app.platform.desktop = &desktop;
    f.app.model = std::make_shared<quillon::GameModel>();
    f.app.attachment = AttachResult{10, 11, 1920, 1080};
    f.app.desktop_handle = 11;
    f.app.window_width = 1920;
    f.app.window_height = 1080;
    f.app.render_mode = 2;
    desktop.size = std::pair(1920u, 1080u);

    about_to_wait(f);
    EXPECT_EQ(desktop.resinks, 0);
    // Rounds run at 1, 2, 3, 4 and 5 s. The pass at 1.5 s comes too early for one, and the 500 ms
    // further down completes the second at 2 s.
    f.clock.advance(1s);
    about_to_wait(f);
    f.clock.advance(500ms);
    about_to_wait(f);
    EXPECT_EQ(desktop.resinks, 1);

    desktop.size = std::pair(2560u, 1440u);
    desktop.covered = true;
    f.clock.advance(500ms);
    about_to_wait(f);
    EXPECT_TRUE(log.has(log::Level::Info, "桌面尺寸变化: 1920×1080 → 2560×1440"));
    EXPECT_TRUE(log.has(log::Level::Info, "[render] 桌面遮挡: false → true"));
    EXPECT_EQ(std::pair(f.app.window_width, f.app.window_height), std::pair(2560u, 1440u));
    EXPECT_FALSE(f.app.occlusion_paused);  // seen once, not settled yet
    f.clock.advance(1s);
    about_to_wait(f);
    // Covered at 2 s and again at 3 s: two rounds with the same answer make it settle.
    EXPECT_TRUE(f.app.occlusion_paused);

    desktop.covered = false;
    f.clock.advance(1s);
    about_to_wait(f);
    EXPECT_TRUE(f.app.occlusion_paused);
    // The way back is held up alike: uncovered at 4 s changes nothing, and only the round at 5 s
    // lifts the pause.
    f.clock.advance(1s);
    about_to_wait(f);
    EXPECT_FALSE(f.app.occlusion_paused);
}

TEST(WallHousekeeping, AnAudioOpenWithoutAnswerIsGivenUpAfterFiveSeconds) {
    testing::CapturingSink log;
    AppFixture f;
    f.app.audio_opening = true;
    f.clock.advance(4s);
    about_to_wait(f);
    EXPECT_TRUE(f.app.audio_opening);
    EXPECT_EQ(f.app.audio_seq, 0u);
    f.clock.advance(1s);
    about_to_wait(f);
    EXPECT_TRUE(log.has(log::Level::Warn, "[audio] 音频构建超时,允许重试"));
    // Given up, and with no output and 5 s since the last start, the same run starts a new build.
    EXPECT_EQ(f.app.audio_seq, 1u);
    // audio_opening is true before and after, so audio_seq is what tells the new build from the
    // one given up.
    EXPECT_TRUE(f.app.audio_opening);
}

} // namespace
} // namespace lumo::wall
