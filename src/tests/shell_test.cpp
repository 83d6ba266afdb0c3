// The control process's start-up and its window and tray handlers, over the host core with a
// recording back-end and a controller whose renderer lines are recorded.

#include "platform/host/tests/fake_backend.hpp"
#include "src/shell/app_host.hpp"
#include "src/shell/setup.hpp"
#include "src/shell/switches.hpp"
#include "src/shell/window_actions.hpp"
#include "src/stable/manual_dir.hpp"
#include "tools/testing/scoped_env.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <fstream>
#include <atomic>
#include <mutex>
#include <thread>

namespace lumo::shell {
namespace {

using host::testing::FakeBackend;
using namespace std::chrono_literals;

struct NoHost final : ctl::Host {
    void emit(std::string_view, std::string_view) override {}
    std::optional<std::filesystem::path> resource_dir() const override { return std::nullopt; }
};

// The application's own host, counting the exits asked of it (the exit thread asks by itself).
struct CountingHost final : ctl::Host {
    explicit CountingHost(host::Core& core) : inner(core, host::FileDialogs()) {}
    void emit(std::string_view e, std::string_view p) override { inner.emit(e, p); }
    std::optional<std::filesystem::path> resource_dir() const override { return inner.resource_dir(); }
    void hide_window(std::string_view label) override { inner.hide_window(label); }
    void request_exit(int code) override {
        inner.request_exit(code);
        ++exits;
    }
    AppHost inner;
    std::atomic<int> exits{0};
};

// The core over a recording back-end, with a controller that writes no renderer.
struct Shell {
    testing::TempDir home;
    testing::ScopedEnv config_home{"XDG_CONFIG_HOME", home.path().string()};
    testing::ScopedEnv data_home{"XDG_DATA_HOME", (home.path() / "no-data").string()};
    FakeBackend backend;
    host::Core core{host::lumo_config(), backend};
    std::shared_ptr<CountingHost> ctl_host = std::make_shared<CountingHost>(core);
    std::mutex lines_lock;
    std::vector<std::string> lines;
    std::optional<host::TrayConfig> tray;
    std::shared_ptr<ctl::App> app;
    // The demo a start plays when there is nothing else; none unless a test gives one.
    std::optional<std::filesystem::path> demo;

    // A whole record, as the program writes it, with these keys changed.
    void write_settings(const std::string& changes) {
        auto doc = nlohmann::json::parse(Settings{}.to_pretty());
        doc.update(nlohmann::json::parse(changes));
        std::filesystem::create_directories(home.path() / "com.velthar.lumo");
        std::ofstream(home.path() / "com.velthar.lumo" / "settings.json") << doc.dump(2);
    }

    Result<std::shared_ptr<ctl::App>> start(std::vector<std::string> args, bool autostart = false) {
        if (!core.has_window("main")) {
            if (auto made = core.create_window(core.config().main_window); !made) return std::unexpected(made.error());
        }
        SetupParts parts;
        parts.args = std::move(args);
        parts.ctl_host = ctl_host;
        parts.recorder = [this](std::string_view line) {
            const std::lock_guard lock(lines_lock);
            lines.emplace_back(line);
        };
        parts.make_tray = [this](host::TrayConfig config) -> Result<TrayHandle> {
            tray = std::move(config);
            return TrayHandle(std::make_shared<int>(0));
        };
        parts.autostart_enabled = [autostart] { return autostart; };
        parts.startup_delay = 0ms;
        parts.demo = [this] { return demo; };
        auto made = setup(core, std::move(parts));
        if (made) app = *made;
        return made;
    }

    std::vector<std::string> recorded() {
        const std::lock_guard lock(lines_lock);
        return lines;
    }
    bool recorded_command(std::string_view name) {
        for (const auto& l : recorded())
            if (l.find("\"" + std::string(name) + "\"") != std::string::npos) return true;
        return false;
    }
};

TEST(ShellSwitches, OnlyAWholeArgumentCountsWhereverItStands) {
    struct Case {
        std::vector<std::string> args;
        bool wallpaper;
        bool hidden;
    };
    const std::vector<Case> cases = {
        {{"lumo"}, false, false},
        {{"lumo", "--wallpaper"}, true, false},
        {{"lumo", "x", "--hidden", "--wallpaper"}, true, true},
        {{"lumo", "--hidden"}, false, true},
        {{"lumo", "--wallpaper=1", "--wallpapers", "--Wallpaper", "-wallpaper"}, false, false},
        {{"lumo", "--HIDDEN", "--hidden2", " --hidden"}, false, false},
        {{"--wallpaper"}, true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(has_switch(c.args, wallpaper_switch), c.wallpaper) << c.args.back();
        EXPECT_EQ(has_switch(c.args, hidden_switch), c.hidden) << c.args.back();
    }
}

TEST(ShellSetup, TheTrayHasItsSixChoicesAndTheWindowShowsUnlessHidden) {
    for (const bool hidden : {false, true}) {
        Shell shell;
        shell.write_settings(R"({"render_mode":"ALWAYS","autostart":true,"close_action":"tray"})");
        std::vector<std::string> args = {"lumo"};
        if (hidden) args.push_back("--hidden");
        ASSERT_TRUE(shell.start(args).has_value());
        ASSERT_TRUE(shell.tray.has_value());
        EXPECT_EQ(shell.tray->id, "lumo");
        EXPECT_EQ(shell.tray->tooltip, "Lumo — osu! storyboard 动态壁纸");
        std::vector<std::pair<std::string, std::string>> menu;
        for (const auto& item : shell.tray->menu) menu.emplace_back(item.id, item.text);
        EXPECT_EQ(menu, (std::vector<std::pair<std::string, std::string>>{{"open", "打开设置"},
                                                                           {"prev", "上一首"},
                                                                           {"toggle", "暂停 / 继续"},
                                                                           {"next", "下一首"},
                                                                           {"restart", "重启壁纸"},
                                                                           {"quit", "退出"}}));
        EXPECT_EQ(shell.backend.windows.at("main").visible, !hidden);
        EXPECT_EQ(shell.core.state<ctl::App>(), shell.app);
        auto& state = shell.app->state();
        const std::lock_guard lock(state.settings_lock);
        EXPECT_EQ(state.settings.render_mode, "always");
        EXPECT_FALSE(state.settings.autostart);
        EXPECT_EQ(state.settings.close_action, "tray");
    }
}

TEST(ShellSetup, ATrayThatCannotBeBuiltFailsTheStart) {
    Shell shell;
    ASSERT_TRUE(shell.core.create_window(shell.core.config().main_window).has_value());
    SetupParts parts;
    parts.ctl_host = std::make_shared<NoHost>();
    parts.recorder = [](std::string_view) {};
    parts.make_tray = [](host::TrayConfig) -> Result<TrayHandle> { return fail("图标无效"); };
    const auto made = setup(shell.core, std::move(parts));
    ASSERT_FALSE(made.has_value());
    EXPECT_EQ(made.error().message(), "图标无效");
}

// A first start on a machine without osu! plays the bundled demo by its path and changes no
// setting; an installation found, or anything to play again, keeps the demo away.
TEST(ShellStart, TheDemoPlaysOnlyWhenNothingElseCanAndNoInstallationIsFound) {
    testing::TempDir wine;
    testing::ScopedEnv home{"HOME", wine.path().string()};
    testing::ScopedEnv prefix{"WINEPREFIX", std::nullopt};
    const auto stable_dir = wine.path() / "stable";
    std::filesystem::create_directories(stable_dir);
    std::ofstream(stable_dir / "osu!.db") << "x";

    struct Case {
        const char* what;
        std::string settings;
        bool demo_plays;
    };
    const std::vector<Case> cases = {
        {"nothing saved, nothing installed", "{}", true},
        {"osu!stable installed", R"({"stable_dir":")" + stable_dir.string() + R"("})", false},
        {"a beatmap saved by its path", R"({"path":"/nowhere/saved.osu"})", false},
    };
    for (const auto& c : cases) {
        Shell shell;
        shell.demo = shell.home.path() / "demo" / "Lumo - Demo (Lumo) [Normal].osu";
        std::filesystem::create_directories(shell.demo->parent_path());
        std::ofstream(*shell.demo) << "osu file format v14\n";
        shell.write_settings(c.settings);
        const auto before = Settings::load().to_pretty();
        ASSERT_TRUE(shell.start({"lumo"}).has_value()) << c.what;

        // A load is waited for; where none may come, a short wait cannot fail by itself.
        const auto deadline = std::chrono::steady_clock::now() + (c.demo_plays ? 10s : 1s);
        while (!shell.recorded_command("load") && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(10ms);
        bool demo_loaded = false;
        for (const auto& line : shell.recorded())
            if (line.find("Lumo - Demo (Lumo) [Normal].osu") != std::string::npos) demo_loaded = true;
        EXPECT_EQ(demo_loaded, c.demo_plays) << c.what;
        if (c.demo_plays) {
            const std::lock_guard lock(shell.app->state().settings_lock);
            EXPECT_EQ(shell.app->state().settings.to_pretty(), before) << c.what;
        }
        (void)stable::set_manual_dir(std::nullopt);
    }
}

TEST(ShellWindow, TheCloseButtonFollowsTheCloseAction) {
    struct Case {
        const char* settings;
        bool quits;
        bool destroyed;
        bool asks;
    };
    const std::vector<Case> cases = {
        {R"({"close_action":"exit"})", true, false, false},
        {R"({"close_action":"tray"})", false, true, false},
        {R"({})", false, false, true},
        {R"({"close_action":"Tray"})", false, false, true},
        {R"({"close_action":""})", false, false, true},
    };
    for (const auto& c : cases) {
        Shell shell;
        shell.write_settings(c.settings);
        ASSERT_TRUE(shell.start({"lumo"}).has_value());
        shell.backend.send("main", R"({"id":1,"cmd":"host:listen","args":{"event":"wall://close-ask"}})");
        std::vector<std::chrono::milliseconds> slept;
        host::CloseRequest request{"main"};
        on_close_request(*shell.app, shell.core, request, [&](std::chrono::milliseconds d) { slept.push_back(d); });
        EXPECT_TRUE(request.prevented) << c.settings;
        // The exit thread runs by itself; wait for the exit it asks for.
        if (c.quits) {
            const auto until = std::chrono::steady_clock::now() + 60s;
            while (shell.ctl_host->exits == 0 && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(1ms);
        }
        shell.backend.drain();
        EXPECT_EQ(shell.recorded_command("quit"), c.quits) << c.settings;
        EXPECT_EQ(shell.ctl_host->exits, c.quits ? 1 : 0) << c.settings;
        EXPECT_EQ(slept, c.quits ? std::vector<std::chrono::milliseconds>{300ms} : std::vector<std::chrono::milliseconds>{})
            << c.settings;
        EXPECT_EQ(!shell.core.has_window("main"), c.destroyed) << c.settings;
        const bool asked = !shell.backend.events.empty() && shell.backend.events[0].name == "wall://close-ask" &&
                           shell.backend.events[0].payload == "null";
        EXPECT_EQ(asked, c.asks) << c.settings;
    }
    // A stored tray close action on a desktop without a tray host: the window goes down to the
    // taskbar, not away.
    {
        Shell shell;
        shell.write_settings(R"({"close_action":"tray"})");
        ASSERT_TRUE(shell.start({"lumo"}).has_value());
        shell.app->state().tray_shown = [] { return false; };
        host::CloseRequest request{"main"};
        on_close_request(*shell.app, shell.core, request);
        EXPECT_TRUE(request.prevented);
        ASSERT_TRUE(shell.core.has_window("main"));
        EXPECT_TRUE(shell.backend.windows.at("main").minimised);
        EXPECT_EQ(shell.ctl_host->exits, 0);
    }
    // A close request of any other window is left to the host.
    Shell shell;
    ASSERT_TRUE(shell.start({"lumo"}).has_value());
    host::CloseRequest other{"other"};
    on_close_request(*shell.app, shell.core, other);
    EXPECT_FALSE(other.prevented);
}

TEST(ShellWindow, OpeningAfterACloseToTheTrayMakesAFreshVisibleWindow) {
    Shell shell;
    ASSERT_TRUE(shell.start({"lumo", "--hidden"}).has_value());
    const auto first = shell.backend.windows.at("main").generation;
    shell.core.destroy_window("main");
    show_main_window(shell.core);
    ASSERT_TRUE(shell.core.has_window("main"));
    const auto& w = shell.backend.windows.at("main");
    EXPECT_TRUE(w.visible);
    EXPECT_NE(w.generation, first);
    EXPECT_EQ(w.spec.width, 1180);
    EXPECT_EQ(w.spec.height, 760);
    EXPECT_TRUE(w.spec.centred);
    shell.backend.calls.clear();
    show_main_window(shell.core);
    EXPECT_EQ(shell.backend.calls, (std::vector<std::string>{"show main", "unminimise main", "focus main"}));
}

TEST(ShellTray, TheMenuChoicesDriveTheController) {
    Shell shell;
    ASSERT_TRUE(shell.start({"lumo", "--hidden"}).has_value());
    std::FILE* err = std::tmpfile();
    ASSERT_NE(err, nullptr);
    {
        auto& state = shell.app->state();
        const std::lock_guard lock(state.last_event_lock);
        state.last_event = Event{Event::Loaded{"/x.osu", std::nullopt, 1000.0f, true, true, 0}};
        // Two entries whose sets no library holds: the steps fail.
        const std::lock_guard list(state.playlist_lock);
        const std::vector<SavedTrack> saved = {{"111", std::nullopt, 0, "a", "b", 0.0}, {"222", std::nullopt, 0, "c", "d", 0.0}};
        state.playlist.restore(saved, PlayMode::list_order, 0);
    }
    on_tray_menu_event(*shell.app, shell.core, "toggle", err);
    EXPECT_TRUE(shell.recorded_command("resume"));
    EXPECT_FALSE(shell.recorded_command("pause"));
    for (const char* id : {"prev", "next", "bogus", "Open"}) on_tray_menu_event(*shell.app, shell.core, id, err);
    EXPECT_FALSE(shell.backend.windows.at("main").visible);
    on_tray_menu_event(*shell.app, shell.core, "open", err);
    EXPECT_TRUE(shell.backend.windows.at("main").visible);
    std::rewind(err);
    std::string text;
    for (int ch; (ch = std::fgetc(err)) != EOF;) text += static_cast<char>(ch);
    std::fclose(err);
    // One line each, with its prefix.
    EXPECT_EQ(text.rfind("上一首失败: ", 0), 0u) << text;
    EXPECT_NE(text.find("\n下一首失败: "), std::string::npos) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;
}

TEST(ShellTray, QuitSendsQuitThenExitsAfterItsDelay) {
    Shell shell;
    std::vector<std::string> order;
    const auto code = shell.core.run(
        [&](host::Core& c) -> Result<void> {
            if (auto started = shell.start({"lumo", "--hidden"}); !started) return std::unexpected(started.error());
            on_tray_menu_event(*shell.app, c, "quit", stderr, [&](std::chrono::milliseconds d) {
                order.push_back("slept " + std::to_string(d.count()) + (shell.recorded_command("quit") ? " after quit" : ""));
            });
            return {};
        },
        [&](host::Core&, const host::RunEvent& e) {
            if (e.kind == host::RunEventKind::ExitRequested) order.push_back("exit " + std::to_string(e.exit_code));
        });
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 0);
    EXPECT_EQ(order, (std::vector<std::string>{"slept 300 after quit", "exit 0"}));
}

} // namespace
} // namespace lumo::shell
