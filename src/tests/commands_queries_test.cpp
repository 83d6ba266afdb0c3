// The read-only commands through the dispatcher: what each replies, from empty and filled
// state, on this machine's displays, sound servers, folders and PATH layouts.

#include "platform/audio/tests/pulse_daemon.hpp"
#include "src/commands/monitor_options.hpp"
#include "src/commands/query_commands.hpp"
#include "src/lazer/data_dir.hpp"
#include "src/stable/manual_dir.hpp"
#include "src/tests/commands_support.hpp"
#include "tools/testing/fixtures.hpp"
#include "tools/testing/xvfb.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

namespace lumo::commands::test {
namespace {

using lumo::testing::ScopedEnv;
using lumo::testing::TempDir;

void touch_program(const std::filesystem::path& file) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << "#!/bin/sh\n";
}

TEST(CommandsQueries, GetStatusRepliesNullThenTheKeptEvent) {
    CommandsApp app;
    EXPECT_EQ(app.call("get_status"), resolved("null"));
    // The fake answers pause with a status event, which the pump keeps.
    ASSERT_TRUE(ctl::send(app.app(), Command{Command::Pause{}}));
    ASSERT_TRUE(app.fake.host->wait_kind<Event::Status>());
    const auto events = app.fake.host->events();
    const auto status = std::find_if(events.begin(), events.end(), [](const std::string& e) { return e.find("\"status\"") != e.npos; });
    ASSERT_NE(status, events.end());
    EXPECT_EQ(app.call("get_status"), resolved(*status));
    EXPECT_EQ(app.fake.received().back(), "{\"cmd\":\"pause\"}");
}

TEST(CommandsQueries, GetSettingsRepliesTheWholeRecord) {
    Settings settings = Settings::defaults();
    settings.fps = 30;
    settings.target_star = 5.25;
    settings.playlist.push_back({"123", "ab", 8, "Title", "Artist", 180000.0});
    CommandsApp app(settings);
    const auto answer = app.call("get_settings");
    ASSERT_TRUE(answer.ok) << answer.text;
    EXPECT_EQ(answer.text, settings.to_value());
    const auto parsed = nlohmann::ordered_json::parse(answer.text);
    EXPECT_EQ(parsed.size(), 54u);
    EXPECT_EQ(parsed.begin().key(), "path");
    EXPECT_EQ(parsed["playlist"][0]["length_ms"], 180000.0);
}

TEST(CommandsQueries, PlayingTrackNamesTheLastLoadedTrackAcrossARestart) {
    TempDir config;
    {
        CommandsApp app;
        EXPECT_EQ(app.call("playing_track"), resolved("null"));
    }
    Settings recorded = Settings::defaults();
    recorded.lazer_set = "2402889";
    recorded.lazer_sha2 = "5e2c";
    recorded.save_to(config.path());

    // A new process reads what the last one saved: the track, without the rest of its record.
    CommandsApp restarted(Settings::load_from(config.path()));
    EXPECT_EQ(restarted.call("playing_track"),
              resolved(R"({"setId":"2402889","sha2":"5e2c","qid":0,"mods":0,"title":"","artist":"","lengthMs":0.0})"));
    {
        std::lock_guard lock(restarted.state().settings_lock);
        restarted.state().settings.lazer_sha2.reset();
    }
    EXPECT_EQ(restarted.call("playing_track"),
              resolved(R"({"setId":"2402889","sha2":null,"qid":0,"mods":0,"title":"","artist":"","lengthMs":0.0})"));
    EXPECT_FALSE(restarted.fake.running());
}

TEST(CommandsQueries, CurrentTrackIsThePlaylistsCurrentEntry) {
    CommandsApp app;
    EXPECT_EQ(app.call("current_track"), resolved("null"));
    {
        std::lock_guard lock(app.state().playlist_lock);
        app.state().playlist.add("100", std::nullopt, 72, "Renatus \"Insane\"", "Soleily", 180000.0);
        app.state().playlist.add("200", "ff", 0, "Other", "Someone", 1.5);
    }
    EXPECT_EQ(app.call("current_track"),
              resolved(R"({"setId":"100","sha2":null,"qid":1,"mods":72,"title":"Renatus \"Insane\"","artist":"Soleily","lengthMs":180000.0})"));
    {
        std::lock_guard lock(app.state().playlist_lock);
        ASSERT_TRUE(app.state().playlist.step_forward());
    }
    EXPECT_EQ(app.call("current_track"),
              resolved(R"({"setId":"200","sha2":"ff","qid":2,"mods":0,"title":"Other","artist":"Someone","lengthMs":1.5})"));
}

TEST(CommandsQueries, MonitorLabelsNumberInEnumerationOrderWithThePrimaryFirst) {
    const desktop::MonitorRecord records[] = {
        {"HDMI-1", 0, 0, 1920, 1080, false},
        {"DP-2", 1920, 0, 2560, 1440, true},
        {"VGA-3", 4480, 0, 1280, 1024, false},
    };
    const auto options = monitor_options(records);
    const std::vector<MonitorOption> expected = {
        {"DP-2", "显示器 2(2560×1440,主屏)", true},
        {"HDMI-1", "显示器 1(1920×1080)", false},
        {"VGA-3", "显示器 3(1280×1024)", false},
    };
    EXPECT_EQ(options, expected);
    EXPECT_EQ(monitor_options_json(std::span(options).first(1)), R"j([{"device":"DP-2","label":"显示器 2(2560×1440,主屏)","primary":true}])j");
    EXPECT_TRUE(monitor_options({}).empty());
}

TEST(CommandsQueries, MonitorsListsTheDisplaysOutputsOrNothingWithoutOne) {
    {
        ScopedEnv no_display("DISPLAY", std::nullopt);
        CommandsApp app;
        EXPECT_EQ(app.call("monitors"), resolved("[]"));
    }
    LUMO_PRIVATE_XVFB(x, "800x600x24");
    x.use_in_this_process();
    CommandsApp app;
    const auto answer = app.call("monitors");
    ASSERT_TRUE(answer.ok) << answer.text;
    const auto list = nlohmann::json::parse(answer.text);
    ASSERT_FALSE(list.empty()) << answer.text;
    EXPECT_FALSE(list[0]["device"].get<std::string>().empty());
    EXPECT_TRUE(list[0]["label"].get<std::string>().starts_with("显示器 1(800×600")) << answer.text;
}

TEST(CommandsQueries, DirStatusShowsTheFoldersChosenByHandAndInEffect) {
    TempDir home;
    ScopedEnv data_home("XDG_DATA_HOME", (home.path() / "share").string());
    ScopedEnv wine("WINEPREFIX", (home.path() / "wine").string());
    ScopedEnv user_home("HOME", home.path().string());
    CommandsApp app;
    EXPECT_EQ(app.call("dir_status"),
              resolved(R"({"lazerManual":null,"lazerEffective":null,"stableManual":null,"stableEffective":null})"));

    const auto lazer_dir = lumo::testing::fixture("mezleca-osu-stuff/data/lazer");
    const auto stable_dir = lumo::testing::fixture("mezleca-osu-stuff/data/osu");
    LUMO_REQUIRE_FIXTURE(lazer_dir / "client.realm");
    LUMO_REQUIRE_FIXTURE(stable_dir / "osu!.db");
    ASSERT_TRUE(lazer::set_manual_dir(lazer_dir));
    ASSERT_TRUE(stable::set_manual_dir(stable_dir));
    const auto answer = app.call("dir_status");
    (void)lazer::set_manual_dir(std::nullopt);
    (void)stable::set_manual_dir(std::nullopt);
    ASSERT_TRUE(answer.ok) << answer.text;
    const auto status = nlohmann::ordered_json::parse(answer.text);
    EXPECT_EQ(status["lazerManual"], lazer_dir.string());
    EXPECT_EQ(status["lazerEffective"], (lazer_dir / "client.realm").string());
    EXPECT_EQ(status["stableManual"], stable_dir.string());
    EXPECT_EQ(status["stableEffective"], stable_dir.string());

    // Osu!lazer found by the search alone: the effective file, nothing chosen by hand.
    std::filesystem::create_directories(home.path() / "share" / "osu");
    std::filesystem::copy_file(lazer_dir / "client.realm", home.path() / "share" / "osu" / "client.realm");
    EXPECT_EQ(app.call("dir_status"),
              resolved(R"({"lazerManual":null,"lazerEffective":")" + (home.path() / "share/osu/client.realm").string() +
                       R"(","stableManual":null,"stableEffective":null})"));
}

TEST(CommandsQueries, FfmpegBinStatusAsATableOfSettingsAndPathLayouts) {
    TempDir root;
    const auto& r = root.path();
    std::filesystem::create_directories(r / "dir-named/ffmpeg");  // a folder of the tool's name
    touch_program(r / "later/ffmpeg");
    touch_program(r / "later/ffprobe");
    touch_program(r / "first/ffprobe");
    touch_program(r / "resources/bin/ffmpeg");
    std::filesystem::create_directories(r / "bare");

    const std::string dir_named = (r / "dir-named").string();
    const std::string later = (r / "later").string();
    const std::string first = (r / "first").string();
    const struct {
        const char* name;
        std::optional<std::string> ffmpeg_setting;
        std::optional<std::string> ffprobe_setting;
        bool resources;
        std::optional<std::string> path;
        std::string expected;
    } cases[] = {
        {"a folder is passed over", std::nullopt, std::nullopt, false, dir_named + ":" + later,
         R"({"ffmpeg":")" + later + R"(/ffmpeg","ffprobe":")" + later + R"(/ffprobe","ffmpegSrc":"path","ffprobeSrc":"path"})"},
        {"PATH in order, empty entries skipped", std::nullopt, std::nullopt, false, "::" + first + ":" + later + ":",
         R"({"ffmpeg":")" + later + R"(/ffmpeg","ffprobe":")" + first + R"(/ffprobe","ffmpegSrc":"path","ffprobeSrc":"path"})"},
        {"nothing anywhere", std::nullopt, std::nullopt, false, (r / "bare").string() + ":" + dir_named,
         R"({"ffmpeg":null,"ffprobe":null,"ffmpegSrc":"none","ffprobeSrc":"none"})"},
        {"no PATH at all", std::nullopt, std::nullopt, false, std::nullopt,
         R"({"ffmpeg":null,"ffprobe":null,"ffmpegSrc":"none","ffprobeSrc":"none"})"},
        {"a manual path is taken unchecked", "/no/such/ffmpeg", "", false, later,
         R"({"ffmpeg":"/no/such/ffmpeg","ffprobe":"","ffmpegSrc":"manual","ffprobeSrc":"manual"})"},
        {"the bundled copy before PATH", std::nullopt, std::nullopt, true, later,
         R"({"ffmpeg":")" + (r / "resources/bin/ffmpeg").string() + R"(","ffprobe":")" + later +
             R"(/ffprobe","ffmpegSrc":"bundled","ffprobeSrc":"path"})"},
    };
    for (const auto& c : cases) {
        Settings settings = Settings::defaults();
        settings.ffmpeg = c.ffmpeg_setting;
        settings.ffprobe = c.ffprobe_setting;
        CommandsApp app(settings, c.resources ? std::optional(r / "resources") : std::nullopt);
        ScopedEnv path("PATH", c.path);
        EXPECT_EQ(app.call("ffmpeg_bin_status"), resolved(c.expected)) << c.name;
    }
}

TEST(CommandsQueries, AudioDevicesListsTheSinksOfTheSoundServer) {
    {
        TempDir nowhere;
        ScopedEnv server("PULSE_SERVER", "unix:" + (nowhere.path() / "none").string());
        CommandsApp app;
        EXPECT_EQ(app.call("audio_devices"), resolved("[]"));
    }
    LUMO_REQUIRE_PROGRAM("pulseaudio");
    audio::testing::PulseDaemon daemon({"lumo_null"});
    ASSERT_TRUE(daemon.ready());
    CommandsApp app;
    EXPECT_EQ(app.call("audio_devices"), resolved(R"([["pulse:lumo_null","lumo_null-desc"]])"));
}

TEST(CommandsQueries, DataDirStatusWritesPathsAsDisplayText) {
    DataDirStatus status;
    status.lazer_manual = std::filesystem::path("/data/\xff" "osu");
    status.stable_effective = std::filesystem::path("/games/osu!");
    EXPECT_EQ(data_dir_status_json(status),
              "{\"lazerManual\":\"/data/\xef\xbf\xbdosu\",\"lazerEffective\":null,\"stableManual\":null,"
              "\"stableEffective\":\"/games/osu!\"}");
}

} // namespace
} // namespace lumo::commands::test
