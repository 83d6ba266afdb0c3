// The player commands and the close dialog's answer through the dispatcher, over the fake
// renderer: the exact lines it receives, the restart, and the quit's order of events.

#include "src/commands/player_commands.hpp"
#include "src/tests/commands_queue_support.hpp"
#include "src/tests/commands_support.hpp"

#include <gtest/gtest.h>

namespace lumo::commands::test {
namespace {

using ctl::test::exited_line;
using lumo::testing::ScopedEnv;
using lumo::testing::TempDir;

constexpr std::size_t setting_lines = 21;

TEST(CommandsPlayer, EachPlayerCommandSendsItsOneLine) {
    struct Case {
        std::string_view name;
        std::string_view args;
        std::string_view line;
    };
    const Case cases[] = {
        {"pause", "{}", R"({"cmd":"pause"})"},
        {"resume", R"({"extra":1})", R"({"cmd":"resume"})"},
        {"seek", R"({"ms":0})", R"({"cmd":"seek","ms":0.0})"},
        {"seek", R"({"ms":90125.5})", R"({"cmd":"seek","ms":90125.5})"},
        {"unload", "{}", R"({"cmd":"unload"})"},
    };
    CommandsApp app;
    std::size_t expected = setting_lines;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::string(c.args));
        EXPECT_EQ(app.call(c.name, c.args), resolved("null"));
        ++expected;
        ASSERT_TRUE(app.fake.wait_received(expected));
        const auto lines = app.fake.received();
        ASSERT_EQ(lines.size(), expected);
        EXPECT_EQ(lines.back(), c.line);
    }
    // One renderer for all of them.
    EXPECT_EQ(app.fake.slot_pid(), app.fake.pid_now());
    // A refused argument sends nothing.
    EXPECT_FALSE(app.call("seek", R"({"ms":"5"})").ok);
    EXPECT_EQ(app.fake.received().size(), expected);
}

TEST(CommandsPlayer, TogglePlayStartsARendererToResumeThenFollowsTheKeptStatus) {
    CommandsApp app;
    EXPECT_EQ(app.call("toggle_play"), resolved("null"));
    ASSERT_TRUE(app.fake.wait_received(setting_lines + 1));
    EXPECT_EQ(app.fake.received().back(), R"({"cmd":"resume"})");

    // The fake answers resume with a playing status: the next toggle pauses.
    ASSERT_TRUE(app.fake.host->wait_kind<Event::Status>(1));
    EXPECT_EQ(app.call("toggle_play"), resolved("null"));
    ASSERT_TRUE(app.fake.wait_received(setting_lines + 2));
    EXPECT_EQ(app.fake.received().back(), R"({"cmd":"pause"})");

    // Paused, then unloaded: neither is a playing status.
    ASSERT_TRUE(app.fake.host->wait_kind<Event::Status>(2));
    EXPECT_EQ(app.call("toggle_play"), resolved("null"));
    ASSERT_TRUE(app.fake.wait_received(setting_lines + 3));
    EXPECT_EQ(app.fake.received().back(), R"({"cmd":"resume"})");
    ASSERT_TRUE(app.fake.host->wait_kind<Event::Status>(3));
    EXPECT_EQ(app.call("unload"), resolved("null"));
    ASSERT_TRUE(app.fake.host->wait_kind<Event::Unloaded>(1));
    EXPECT_EQ(app.call("toggle_play"), resolved("null"));
    ASSERT_TRUE(app.fake.wait_received(setting_lines + 5));
    EXPECT_EQ(app.fake.received().back(), R"({"cmd":"resume"})");
}

// What the play button sends for each thing the renderer last said: a track in the middle
// pauses or resumes, an ended one plays again from its start, and with nothing loaded the
// playlist's current entry is played.
TEST(CommandsPlayer, ThePlayButtonNeverDoesNothingWhileThereIsSomethingToPlay) {
    LUMO_REQUIRE_OSU_DATA();
    Event::Status playing;
    playing.playing = true;
    playing.t_ms = 5000.0f;
    Event::Status paused = playing;
    paused.playing = false;
    const struct {
        std::string name;
        std::optional<Event> kept;
        bool ended;
        std::string_view playlist;
        std::vector<std::string> sent;
    } cases[] = {
        {"a fresh start with a built playlist", std::nullopt, false, "ABC", {"load B@0 mods=0 *"}},
        {"after unload", Event(Event::Unloaded{}), false, "ABC", {"load B@0 mods=0 *"}},
        {"after the renderer ended", Event(Event::Exited{}), false, "ABC", {"load B@0 mods=0 *"}},
        {"nothing loaded, nothing listed", std::nullopt, false, "", {"resume"}},
        {"playing", Event(playing), false, "ABC", {"pause"}},
        {"paused", Event(paused), false, "ABC", {"resume"}},
        {"loaded, no status yet", Event(Event::Loaded{"/x.osu", std::nullopt, 1.0f, true, true, 0}), false, "", {"resume"}},
        {"at its end", Event(paused), true, "ABC", {"seek 0", "resume"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QueueWorld q;
        q.fill(c.playlist, PlayMode::list_order, 1);
        q.state().last_event = c.kept;
        q.state().track_ended = c.ended;
        EXPECT_EQ(q.call("toggle_play"), resolved("null"));
        auto sent = q.sent();
        // The difficulty the rule picks is not what this test is about.
        for (auto& line : sent) {
            if (line.starts_with("load ")) line = line.substr(0, line.find(" mods=") + 7) + " *";
        }
        EXPECT_EQ(sent, c.sent);
        EXPECT_FALSE(q.state().track_ended) << "an end is played again once";
    }

    // The current entry is another source's (the library lacks it): the list on screen plays,
    // from its start.
    QueueWorld q;
    q.fill("A?C", PlayMode::list_order, 1);
    {
        std::lock_guard lock(q.state().playlist_lock);
        q.state().playlist.sync_with_library(q.library->sets);
    }
    EXPECT_EQ(q.call("toggle_play"), resolved("null"));
    auto sent = q.sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(sent[0].starts_with("load A@0 ")) << sent[0];
}

// The start's notice is given once, as a JSON text, and null after.
TEST(CommandsPlayer, TheStartNoticeIsTakenOnce) {
    CommandsApp app;
    EXPECT_EQ(app.call("start_notice"), resolved("null"));
    app.state().start_notice = "设置文件无法读取，已改用默认设置；原文件已另存为 /home/u/.config/com.velthar.lumo/settings.json.bad";
    EXPECT_EQ(app.call("start_notice"),
              resolved(R"("设置文件无法读取，已改用默认设置；原文件已另存为 /home/u/.config/com.velthar.lumo/settings.json.bad")"));
    EXPECT_EQ(app.call("start_notice"), resolved("null"));
}

TEST(CommandsPlayer, APlayerCommandWithNoRendererToStartRepliesTheStartsError) {
    ctl::test::FakeApp fake(Settings::defaults(), {"lumo"}, std::nullopt, std::filesystem::path("/nonexistent/lumo-renderer"));
    Runtime runtime;
    for (const auto* name : {"pause", "toggle_play"}) {
        Replies replies;
        invoke(fake.app, runtime, name, "{}", "main", replies.make());
        ASSERT_TRUE(replies.wait_count(1));
        const auto answer = replies.answers().front();
        EXPECT_FALSE(answer.ok) << name;
        EXPECT_NE(answer.text.find("No such file or directory"), std::string::npos) << answer.text;
    }
}

TEST(CommandsPlayer, RestartWallpaperPlaysTheSavedTrackInANewRenderer) {
    TempDir config;
    ScopedEnv config_home("XDG_CONFIG_HOME", config.path().string());
    Settings settings = Settings::defaults();
    settings.path = "/music/saved map.osu";
    CommandsApp app(settings);
    EXPECT_EQ(app.call("pause"), resolved("null"));
    ASSERT_TRUE(app.fake.host->wait_kind<Event::Status>(1));
    const pid_t old_pid = app.fake.slot_pid();
    ASSERT_NE(old_pid, 0);

    EXPECT_EQ(app.call("restart_wallpaper"), resolved("null"));
    EXPECT_TRUE(ctl::test::process_gone(old_pid));
    const pid_t new_pid = app.fake.wait_new_pid(old_pid);
    ASSERT_NE(new_pid, 0);
    EXPECT_EQ(app.fake.slot_pid(), new_pid);

    // The old renderer got quit; the new one its settings and then the saved map's load.
    ASSERT_TRUE(app.fake.wait_received(setting_lines + 2 + setting_lines + 1));
    const auto lines = app.fake.received();
    EXPECT_EQ(lines[setting_lines + 1], R"({"cmd":"quit"})");
    const std::string& load = lines[2 * setting_lines + 2];
    EXPECT_TRUE(load.starts_with(R"({"cmd":"load","path":"/music/saved map.osu")")) << load;

    // The paused status of the old renderer is forgotten: what get_status gives now is the
    // new renderer's own report of the load.
    const auto status = app.call("get_status");
    ASSERT_TRUE(status.ok);
    EXPECT_EQ(status.text.find(R"("playing":false)"), std::string::npos) << status.text;
    ASSERT_TRUE(app.fake.host->wait_for(exited_line));
}

// A reply that notes when it came.
struct TimedReply {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<std::chrono::steady_clock::time_point> at;
    std::optional<Answer> answer;

    Reply make() {
        return Reply([this](bool ok, std::string text) {
            std::lock_guard lock(mutex);
            at = std::chrono::steady_clock::now();
            answer = Answer{ok, std::move(text)};
            changed.notify_all();
        });
    }
};

TEST(CommandsPlayer, QuitAppRepliesFirstThenQuitsTheRendererAndExitsAfterTheDelay) {
    CommandsApp app;
    TimedReply reply;
    const auto before = std::chrono::steady_clock::now();
    invoke(app.fake.app, app.runtime, "quit_app", "{}", "main", reply.make());
    ASSERT_TRUE(app.fake.host->wait_exit_request(reply_timeout));
    const auto exits = app.fake.host->exit_requests();
    ASSERT_EQ(exits.size(), 1u);
    EXPECT_EQ(exits.front().code, 0);
    EXPECT_GE(exits.front().at - before, 300ms);
    {
        std::lock_guard lock(reply.mutex);
        ASSERT_TRUE(reply.answer.has_value());
        EXPECT_EQ(*reply.answer, resolved("null"));
        EXPECT_LT(*reply.at, exits.front().at);
    }
    ASSERT_TRUE(app.fake.wait_received(setting_lines + 1));
    EXPECT_EQ(app.fake.received().back(), R"({"cmd":"quit"})");
}

TEST(CommandsPlayer, CloseWindowRemembersOnlyTrayAndExitAndHidesOrQuits) {
    struct Case {
        std::string_view args;
        std::optional<std::string> remembered;  // close_action afterwards, in memory and on disk
        bool hidden;
        bool quits;
    };
    const Case cases[] = {
        {R"({"mode":"tray","remember":false})", std::nullopt, true, false},
        {R"({"mode":"tray","remember":true})", "tray", true, false},
        {R"({"mode":"exit","remember":true})", "exit", false, true},
        {R"({"mode":"exit","remember":false})", std::nullopt, false, true},
        {R"({"mode":"minimize","remember":true})", std::nullopt, true, false},
        {R"({"mode":"Tray","remember":true})", std::nullopt, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.args));
        TempDir config;
        ScopedEnv config_home("XDG_CONFIG_HOME", config.path().string());
        CommandsApp app;
        EXPECT_EQ(app.call("close_window", c.args), resolved("null"));
        {
            std::lock_guard lock(app.state().settings_lock);
            EXPECT_EQ(app.state().settings.close_action, c.remembered);
        }
        const auto file = config.path() / "com.velthar.lumo" / Settings::file_name;
        if (c.remembered) {
            const auto saved = Settings::read_file(file);
            ASSERT_TRUE(saved.has_value());
            EXPECT_EQ(saved->close_action, c.remembered);
        } else {
            EXPECT_FALSE(std::filesystem::exists(file));
        }
        EXPECT_EQ(app.fake.host->hidden(), c.hidden ? std::vector<std::string>{"main"} : std::vector<std::string>{});
        if (c.quits) {
            ASSERT_TRUE(app.fake.host->wait_exit_request(reply_timeout));
            ASSERT_TRUE(app.fake.wait_received(setting_lines + 1));
            EXPECT_EQ(app.fake.received().back(), R"({"cmd":"quit"})");
        } else {
            EXPECT_FALSE(app.fake.running());
        }
    }
    // Without a tray host nothing could bring a hidden window back: closing to the tray
    // minimises it, and the page is told there is no tray.
    {
        TempDir config;
        ScopedEnv config_home("XDG_CONFIG_HOME", config.path().string());
        CommandsApp app;
        EXPECT_EQ(app.call("tray_available"), resolved("true"));
        app.state().tray_shown = [] { return false; };
        EXPECT_EQ(app.call("tray_available"), resolved("false"));
        EXPECT_EQ(app.call("close_window", R"({"mode":"tray","remember":false})"), resolved("null"));
        EXPECT_TRUE(app.fake.host->hidden().empty());
        EXPECT_EQ(app.fake.host->minimised(), std::vector<std::string>{"main"});
    }
    // Its arguments are still read: a mistyped one stops it before anything happens.
    CommandsApp app;
    EXPECT_FALSE(app.call("close_window", R"({"mode":"exit","remember":1})").ok);
    EXPECT_TRUE(app.fake.host->hidden().empty());
    EXPECT_FALSE(app.fake.running());
}

} // namespace
} // namespace lumo::commands::test
