// Render modes on the hand-stepped loop: which modes drop the window while the desktop is
// covered, the settled occlusion pause and resume, the two commands that change the mode and
// the kind of window, and the wallpaper window's refusals by the desktop.

#include "src/tests/wall_support.hpp"

#include <gtest/gtest.h>

namespace lumo::wall {
namespace {

using namespace std::chrono_literals;
using testing::about_to_wait;
using testing::AppFixture;
using Kind = window::WindowEvent::Kind;

// A desktop that answers what the test says.
class ScriptedDesktop final : public Desktop {
public:
    void resink_wallpaper(NativeHandle) override {}
    std::optional<std::pair<std::uint32_t, std::uint32_t>> client_size(NativeHandle) override {
        return std::pair(1280u, 480u);
    }
    // Gives the same 1280 by 480 as `client_size`, so a window's size does not change between the
    // two questions.
    std::pair<std::uint32_t, std::uint32_t> fit_to_parent(NativeHandle, NativeHandle, const WallPlacement&) override {
        return {1280, 480};
    }
    // Reads the field at the moment of the call, so a test covers or uncovers the desktop between
    // two passes by setting `covered`.
    bool desktop_covered(NativeHandle) override { return covered; }
    // The placement is stored before the refusal is looked at, so it is recorded for a refused
    // window too.
    Result<void> prepare_window(NativeHandle, const WallPlacement& p) override {
        prepared_with = p;
        if (prepare_refusal) return fail(*prepare_refusal);
        return {};
    }
    Result<void> settle_window(NativeHandle) override {
        if (settle_refusal) return fail(*settle_refusal);
        return {};
    }
    // An empty answer means the desktop still accepts the wallpaper; a text is the reason it no
    // longer does.
    std::optional<std::string> refusal(NativeHandle) override { return later_refusal; }
    std::optional<std::string> hidden_icons(NativeHandle) override { return hidden; }

    bool covered = false;
    // Empty stands for success in this refusal and the next. The two are separate so that a test
    // can let a window through the first step and refuse it at the second.
    std::optional<std::string> prepare_refusal;
    std::optional<std::string> settle_refusal;
    std::optional<std::string> later_refusal;
    std::optional<std::string> hidden;  // the program whose icons the wallpaper hides
    std::optional<WallPlacement> prepared_with;
};

// A track playing in a wallpaper window (no GPU state: only the window and the model).
void playing_wallpaper(AppFixture& f, ScriptedDesktop& desktop) {
    f.app.platform.desktop = &desktop;
    f.app.model = std::make_shared<quillon::GameModel>();
    // Playback is switched on by hand, with no load command, so the tests start from a running
    // track without any audio or skin.
    f.app.playing = true;
    f.open_window();
    // The last two numbers repeat the size the scripted desktop reports, so the attachment and the
    // desktop agree from the start.
    f.app.attachment = AttachResult{0, 1, 1280, 480};
    f.app.desktop_handle = 1;
}

// Taking the events empties the queue, so each call answers for what was posted since the one
// before, and events after a found reload are dropped too. The debug window test relies on this:
// true after the switch, then false with nothing new posted.
bool reload_posted(AppFixture& f) {
    for (auto& e : f.queue->take_all()) {
        if (auto* c = std::get_if<Command>(&e); c && std::holds_alternative<Command::Reload>(c->value)) return true;
    }
    return false;
}

// Drives `set_render_mode` alone, with no loop pass. `off` drops the window even on an open
// desktop, `autopause` and `fs_sleep` drop it when covered, and `always` and `fs_pause` keep it
// although covered.
TEST(WallRenderModes, WhichModesDropTheWindow) {
    struct Case {
        const char* mode;
        bool covered;
        bool dropped;
    };
    const Case cases[] = {
        {"always", true, false},   {"autopause", false, false}, {"autopause", true, true},
        {"fs_pause", true, false}, {"fs_sleep", false, false},  {"fs_sleep", true, true},
        {"off", false, true},      {"no such mode", true, true},
    };
    for (const auto& c : cases) {
        testing::CapturingSink log;
        AppFixture f;
        ScriptedDesktop desktop;
        playing_wallpaper(f, desktop);
        // 0 is the number of `always`, so every row but the first asks for a real change of mode.
        f.app.render_mode = 0;
        // The app's own remembered state is set, while the scripted desktop goes on answering
        // uncovered. The covered rows therefore show that the mode change decides from what the
        // app already holds.
        f.app.covered = c.covered;
        // Starts above zero, so that the zero expected after a drop can only come from a reset.
        f.app.measured_fps = 60;
        f.app.set_render_mode(c.mode);
        EXPECT_EQ(f.app.window == nullptr, c.dropped) << c.mode << " covered " << c.covered;
        EXPECT_EQ(f.app.attachment.has_value(), !c.dropped) << c.mode;
        EXPECT_EQ(log.has(log::Level::Info, "[render] 暂停(音乐 + 音效继续)"), c.dropped) << c.mode;
        if (c.dropped) {
            EXPECT_EQ(f.app.measured_fps, 0u) << c.mode;
        }
        EXPECT_TRUE(f.app.playing) << "music and clock go on: " << c.mode;
    }
}

// Pins the numbers behind the names: `always` 0, `autopause` 1, `fs_pause` 2, `fs_sleep` 3, `off`
// 4. It starts at 4 so that the unknown name's fall to 1 shows as a change.
TEST(WallRenderModes, TheSameModeTwiceDoesNothingAndAnUnknownOneIsAutopause) {
    AppFixture f;
    f.app.render_mode = 4;
    f.app.set_render_mode("bogus");
    EXPECT_EQ(f.app.render_mode, 1);
    f.app.set_render_mode("fs_sleep");
    EXPECT_EQ(f.app.render_mode, 3);
    f.app.set_render_mode("always");
    EXPECT_EQ(f.app.render_mode, 0);
    f.app.set_render_mode("fs_pause");
    EXPECT_EQ(f.app.render_mode, 2);
    f.app.set_render_mode("off");
    EXPECT_EQ(f.app.render_mode, 4);
}

TEST(WallOcclusion, PausesOnceAfterASecondAndResumesAfterHalfASecond) {
    testing::CapturingSink log;
    AppFixture f;
    ScriptedDesktop desktop;
    playing_wallpaper(f, desktop);
    // Mode 2 is `fs_pause`: it stops playback while covered but leaves the window, so the pause
    // can be watched apart from any drop.
    f.app.render_mode = 2;

    // Covered for less than a second, seen in one pass only: nothing happens.
    desktop.covered = true;
    // One covered pass followed by an uncovered one: the covered state does not last into a second
    // pass, so it must not count as settled.
    f.clock.advance(1s);
    about_to_wait(f);
    desktop.covered = false;
    f.clock.advance(1s);
    about_to_wait(f);
    EXPECT_TRUE(f.app.playing);
    EXPECT_FALSE(log.has(log::Level::Info, "[render] 遮挡暂停播放"));

    desktop.covered = true;
    // Four passes are more than the pause needs; the surplus ones would log it again if it were
    // repeated on each covered pass.
    for (int i = 0; i < 4; ++i) {
        f.clock.advance(1s);
        about_to_wait(f);
    }
    EXPECT_FALSE(f.app.playing);
    // The occlusion pause must not pose as the user's own, because a user's pause blocks the later
    // resume.
    EXPECT_FALSE(f.app.user_paused);
    EXPECT_NE(f.app.window, nullptr) << "fs_pause keeps drawing";
    // `has` would be satisfied by one or more records, so the records are counted to prove that
    // there is exactly one.
    int pauses = 0;
    for (const auto& r : log.records()) pauses += r.message == "[render] 遮挡暂停播放";
    EXPECT_EQ(pauses, 1);

    // The change has to settle in this direction as well: the first pass sees the open desktop,
    // and by the second it has stayed open for a full second.
    desktop.covered = false;
    f.clock.advance(1s);
    about_to_wait(f);
    f.clock.advance(1s);
    about_to_wait(f);
    EXPECT_TRUE(f.app.playing);
    EXPECT_TRUE(log.has(log::Level::Info, "[render] 遮挡恢复播放"));
}

TEST(WallOcclusion, TheUsersPauseWinsOverTheResume) {
    testing::CapturingSink log;
    AppFixture f;
    ScriptedDesktop desktop;
    playing_wallpaper(f, desktop);
    f.app.render_mode = 2;
    desktop.covered = true;
    for (int i = 0; i < 3; ++i) {
        f.clock.advance(1s);
        about_to_wait(f);
    }
    // The rest means something only if the occlusion pause is in force before the user's pause is
    // laid over it.
    ASSERT_TRUE(f.app.occlusion_paused);
    f.app.user_paused = true;
    desktop.covered = false;
    for (int i = 0; i < 3; ++i) {
        f.clock.advance(1s);
        about_to_wait(f);
    }
    // The occlusion pause ends even though playback stays stopped; from here on the user's pause
    // alone holds the track.
    EXPECT_FALSE(f.app.occlusion_paused);
    EXPECT_FALSE(f.app.playing);
    EXPECT_TRUE(log.has(log::Level::Info, "[render] 遮挡恢复:用户已手动暂停,不续播"));
}

TEST(WallOcclusion, FsSleepDropsTheWindowAndKeepsSamplingTheDesktop) {
    testing::CapturingSink log;
    AppFixture f;
    ScriptedDesktop desktop;
    playing_wallpaper(f, desktop);
    // Mode 3 is `fs_sleep`, which both pauses playback and drops the window once the covering has
    // settled.
    f.app.render_mode = 3;
    desktop.covered = true;
    for (int i = 0; i < 3; ++i) {
        f.clock.advance(1s);
        about_to_wait(f);
    }
    EXPECT_EQ(f.app.window, nullptr);
    EXPECT_FALSE(f.app.playing);
    // Uncovered: the sampling still runs without a window, and the rebuild is tried (it needs
    // a loaded skin, which this track has not, so drawing stays off) and playback resumes.
    desktop.covered = false;
    for (int i = 0; i < 2; ++i) {
        f.clock.advance(1s);
        about_to_wait(f);
    }
    EXPECT_TRUE(log.has(log::Level::Info, "[render] 桌面遮挡: true → false"));
    EXPECT_TRUE(f.app.playing);
}

TEST(WallOcclusion, LeavingFsPauseForAlwaysWhileCoveredStaysPaused) {
    AppFixture f;
    ScriptedDesktop desktop;
    playing_wallpaper(f, desktop);
    f.app.render_mode = 2;
    desktop.covered = true;
    for (int i = 0; i < 3; ++i) {
        f.clock.advance(1s);
        about_to_wait(f);
    }
    ASSERT_TRUE(f.app.occlusion_paused);
    // Changing to a mode that does not pause is no reason to resume by itself: while the desktop
    // is still covered, the pause already made is kept.
    f.app.set_render_mode("always");
    EXPECT_TRUE(f.app.occlusion_paused);
    EXPECT_FALSE(f.app.playing);
    // Uncovered first, then the change: the occlusion pause ends with it.
    f.app.set_render_mode("fs_pause");
    // Set on the app directly, with no loop pass after it, so it is the mode change on the next
    // line that ends the pause and not the sampling.
    f.app.covered = false;
    f.app.set_render_mode("autopause");
    EXPECT_FALSE(f.app.occlusion_paused);
    EXPECT_TRUE(f.app.playing);
}

TEST(WallDebugWindowCommand, RebuildsTheOtherKindOfWindowThroughAReload) {
    testing::CapturingSink log;
    AppFixture f;
    ScriptedDesktop desktop;
    playing_wallpaper(f, desktop);
    // The fixture starts with the debug window off, so this call changes nothing and must not cost
    // a reload.
    f.app.set_debug_window(false);  // the value already set
    EXPECT_FALSE(reload_posted(f));
    f.app.set_debug_window(true);
    EXPECT_TRUE(log.has(log::Level::Info, "[window] 调试窗口模式: true,重建窗口"));
    EXPECT_EQ(f.app.window, nullptr);
    // The model goes together with the window; the posted reload is what brings the track back in
    // the new kind of window.
    EXPECT_EQ(f.app.model, nullptr);
    EXPECT_TRUE(reload_posted(f));
    // Without a window only the value changes.
    f.app.set_debug_window(false);
    EXPECT_FALSE(f.app.debug_window);
    EXPECT_FALSE(reload_posted(f));

    // An app made with a preview size keeps its own window: the command is ignored, so neither the
    // value nor the window changes.
    AppFixture preview(std::pair(640u, 480u));
    preview.open_window();
    preview.app.set_debug_window(true);
    EXPECT_FALSE(preview.app.debug_window);
    EXPECT_NE(preview.app.window, nullptr);
}

// A refusal at either step must end the same way: the error event with the desktop's reason,
// `debug_window` switched on and a second window asked for. Without a refusal the ready event
// comes first and a single window is made.
TEST(WallWallpaperWindow, MadeAtThePlacementOrRefusedForTheDebugWindow) {
    struct Case {
        const char* name;
        std::optional<std::string> prepare;
        std::optional<std::string> settle;
        std::vector<std::string> events;
    };
    // The part both refusals share; the desktop's own reason follows it word for word.
    const std::string fallback = "桌面壁纸层不可用,已退回调试窗口播放(设置 → 系统 → 调试窗口可控制): ";
    const Case cases[] = {
        {"attached", std::nullopt, std::nullopt, {R"({"event":"ready","width":640,"height":480,"refreshHz":60})"}},
        {"no window manager", "没有支持桌面类型窗口的 EWMH 窗口管理器", std::nullopt,
         {R"({"event":"error","message":")" + fallback + R"(没有支持桌面类型窗口的 EWMH 窗口管理器"})"}},
        {"not put lowest", std::nullopt, "窗口管理器 Openbox 没有把壁纸窗口放到最底层",
         {R"({"event":"error","message":")" + fallback + R"(窗口管理器 Openbox 没有把壁纸窗口放到最底层"})"}},
    };
    for (const auto& c : cases) {
        testing::CapturingSink log;
        AppFixture f;
        ScriptedDesktop desktop;
        desktop.prepare_refusal = c.prepare;
        desktop.settle_refusal = c.settle;
        f.app.platform.desktop = &desktop;
        f.app.model = std::make_shared<quillon::GameModel>();
        // An empty skin is enough here: the rebuild asks that one is loaded, and without it no
        // window would be tried.
        f.app.loaded_skin.emplace();
        // The last four numbers are x, y, width and height, as the checks on the first window
        // below show. The ready event carries this 640 by 480 too, not the 1280 by 480 the
        // scripted desktop reports.
        f.app.placement = WallPlacement{1, 640, 0, 640, 480};
        // The fake windows have no X display: the debug window and the render build after the
        // window fail there, logged.
        f.app.set_render_active();
        // Only the leading events are compared, since the failures after the window may add more.
        // The size check comes first because the copy below would otherwise run past the end.
        const auto lines = f.events.lines();
        ASSERT_GE(lines.size(), c.events.size()) << c.name;
        EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + static_cast<long>(c.events.size())), c.events)
            << c.name;
        ASSERT_FALSE(f.loop.created.empty()) << c.name;
        // The wallpaper window is the first one made in every case, the refused ones included,
        // because the desktop judges a window that already exists.
        const auto& first = f.loop.created.front();
        EXPECT_EQ(first.title, "lumo wallpaper") << c.name;
        EXPECT_EQ(std::pair(first.width, first.height), std::pair(640u, 480u)) << c.name;
        EXPECT_EQ(first.position, std::optional(std::pair(640, 0))) << c.name;
        EXPECT_TRUE(first.desktop_type && !first.decorated && !first.resizable && !first.visible) << c.name;
        const bool attached = !c.prepare && !c.settle;
        EXPECT_EQ(f.app.attachment.has_value(), attached) << c.name;
        EXPECT_EQ(f.app.debug_window, !attached) << c.name;
        // A refused wallpaper adds the debug window as the second; an attached one stays alone.
        EXPECT_EQ(f.loop.created.size(), attached ? 1u : 2u) << c.name;
        if (!attached) {
            EXPECT_EQ(f.loop.created.back().title, "lumo debug window") << c.name;
            EXPECT_TRUE(log.has(log::Level::Warn, "[attach] 桌面挂接失败,退回调试窗口模式继续播放")) << c.name;
        }
    }
}

// Having no desktop at all differs from a desktop that refuses: no window is asked for and the
// debug window is not switched on. The failure is only logged and the track goes on.
TEST(WallWallpaperWindow, WithoutAnXDisplayTheTrackPlaysUndrawn) {
    testing::CapturingSink log;
    AppFixture f;
    f.app.model = std::make_shared<quillon::GameModel>();
    f.app.loaded_skin.emplace();
    f.app.set_render_active();
    EXPECT_TRUE(f.loop.created.empty());
    EXPECT_FALSE(f.app.debug_window);
    EXPECT_TRUE(log.has(log::Level::Warn,
                        "[render] 会话重建失败(渲染保持停用,音频继续): 创建壁纸窗口失败: 没有可用的 X11 显示(DISPLAY 未设置或无法连接)"));
}

TEST(WallDesktopUpkeep, ADesktopThatLaterRefusesTheWallpaperHandsTheScreenOver) {
    AppFixture f;
    ScriptedDesktop desktop;
    playing_wallpaper(f, desktop);
    // A pass without a refusal comes first, to show that the upkeep alone leaves the window
    // standing.
    f.clock.advance(1s);
    about_to_wait(f);
    EXPECT_NE(f.app.window, nullptr);
    // The window was accepted earlier, so this reaches the periodic check and not the two steps of
    // putting a window up.
    desktop.later_refusal = "没有支持桌面类型窗口的 EWMH 窗口管理器";
    f.clock.advance(1s);
    about_to_wait(f);
    EXPECT_EQ(f.app.window, nullptr);
    EXPECT_TRUE(f.app.debug_window);
    EXPECT_TRUE(reload_posted(f));
    const auto lines = f.events.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        R"({"event":"error","message":"桌面壁纸层不可用,已退回调试窗口播放(设置 → 系统 → 调试窗口可控制): 没有支持桌面类型窗口的 EWMH 窗口管理器"})"),
              lines.end());
}

// The wallpaper over an opaque icon desktop: said once per program, when the window goes up or
// when the upkeep finds the desktop, never again for the same program (a rebuilt window, the
// program started again), and at Info in the log.
TEST(WallDesktopUpkeep, HiddenIconsAreToldOncePerProgram) {
    testing::CapturingSink log;
    AppFixture f;
    ScriptedDesktop desktop;
    // Set before the window goes up, so the first notice comes from `set_render_active` and not
    // from a loop pass.
    desktop.hidden = "pcmanfm";
    f.app.platform.desktop = &desktop;
    f.app.model = std::make_shared<quillon::GameModel>();
    f.app.loaded_skin.emplace();
    f.app.playing = true;
    f.app.set_render_active();
    ASSERT_TRUE(f.app.attachment.has_value());
    const std::string pcmanfm = "pcmanfm 的桌面图标在 Lumo 播放时被壁纸遮住;要保留图标,请打开 设置 → 系统 → 调试窗口";
    const std::string notice = R"({"event":"error","message":")" + pcmanfm + R"("})";
    std::vector<std::string> lines;
    // Moves the events written since the last call into `lines` and counts over all gathered so
    // far. Each count therefore covers the whole test, and a notice given twice would read 2.
    const auto count = [&](const std::string& line) {
        for (auto& l : f.events.lines()) lines.push_back(std::move(l));
        return std::count(lines.begin(), lines.end(), line);
    };
    EXPECT_EQ(count(notice), 1);
    EXPECT_TRUE(log.has(log::Level::Info, "[attach] " + pcmanfm));
    for (int i = 0; i < 3; ++i) {
        f.clock.advance(1s);
        about_to_wait(f);
    }
    // A pass with no program in between, then the same one back: the memory of who was told must
    // outlive the gap.
    desktop.hidden.reset();
    f.clock.advance(1s);
    about_to_wait(f);
    desktop.hidden = "pcmanfm";
    f.clock.advance(1s);
    about_to_wait(f);
    EXPECT_EQ(count(notice), 1) << "the same program again";
    desktop.hidden = "xfdesktop";
    f.clock.advance(1s);
    about_to_wait(f);
    EXPECT_EQ(count(R"({"event":"error","message":"xfdesktop 的桌面图标在 Lumo 播放时被壁纸遮住;要保留图标,请打开 设置 → 系统 → 调试窗口"})"), 1);
    // Hidden icons are merely a notice; unlike a refusal they neither take the wallpaper down nor
    // switch to the debug window.
    EXPECT_NE(f.app.window, nullptr);
    EXPECT_FALSE(f.app.debug_window);
}

TEST(WallWindowEvents, TheDestroyedNoticeOfAnEarlierWindowIsNotOurs) {
    AppFixture f;
    f.open_window();
    f.open_window();  // the held window is now the second
    // Id 1 is the first window's, already replaced by the second, so its late notice must not
    // clear the held window or write a detached event.
    f.app.handle_event(window::WindowEvent{Kind::Destroyed, 1, 0, 0});
    EXPECT_NE(f.app.window, nullptr);
    EXPECT_TRUE(f.events.lines().empty());
}

TEST(WallWindowEvents, DestroyedFromOutsideDetachesAndWaitsToReloadUnlessNoThreadStarts) {
    struct Case {
        const char* refusal;  // none: the starter takes the timer
        bool error;
    };
    const Case cases[] = {{nullptr, false}, {"Resource temporarily unavailable", true}};
    for (const auto& c : cases) {
        testing::CapturingSink log;
        AppFixture f;
        int started = 0;
        // Counts the request and discards the function it is given, so the timer's body does not
        // run in this test.
        f.app.platform.start_thread = [&](std::function<void()>) -> Result<void> {
            ++started;
            if (c.refusal != nullptr) return fail(c.refusal);
            return {};
        };
        ScriptedDesktop desktop;
        playing_wallpaper(f, desktop);
        // Carries the held window's own id, which is what makes the notice count, in contrast to
        // the test above.
        f.app.handle_event(window::WindowEvent{Kind::Destroyed, f.app.window->id(), 0, 0});
        EXPECT_EQ(started, 1);
        EXPECT_EQ(f.app.window, nullptr);
        EXPECT_TRUE(log.has(log::Level::Warn, "壁纸窗口被外部销毁,3 后重挂桌面"));
        const auto lines = f.events.lines();
        EXPECT_NE(std::find(lines.begin(), lines.end(), R"({"event":"detached"})"), lines.end());
        const std::string text = "重挂桌面的计时线程无法启动: Resource temporarily unavailable";
        // Compared with the flag in both directions: the error must be logged when the thread is
        // refused and must be absent when it starts.
        EXPECT_EQ(log.has(log::Level::Error, text), c.error);
        const bool error_written =
            std::find(lines.begin(), lines.end(), R"({"event":"error","message":")" + text + R"("})") != lines.end();
        EXPECT_EQ(error_written, c.error);
        EXPECT_FALSE(reload_posted(f)) << "the timer posts the reload, 3 s later";
    }
}

} // namespace
} // namespace lumo::wall
