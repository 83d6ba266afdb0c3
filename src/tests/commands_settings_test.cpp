// The settings commands through the dispatcher, against the fake renderer: each row's stored
// value, the value read back from settings.json, and the line the renderer received; refused
// values; a renderer that cannot start; the reload of the track playing; and settings.json kept
// whole through a controller killed while it saves.

#include "src/commands/settings_commands.hpp"
#include "src/ctl/library_cache.hpp"
#include "src/ctl/play_track.hpp"
#include "src/logging/logger.hpp"
#include "src/tests/commands_support.hpp"
#include "src/tests/ctl_play_support.hpp"
#include "tools/testing/child_process.hpp"
#include "tools/testing/log_capture.hpp"
#include "tools/testing/small_tmpfs.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <signal.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <set>

namespace lumo::commands::test {
namespace {

namespace fs = std::filesystem;
using lumo::testing::ScopedEnv;
using lumo::testing::TempDir;

// The application data folder of the test, and the controller over the fake renderer (or over a
// renderer that cannot start).
struct SettingsWorld {
    TempDir dir;
    ScopedEnv config{"XDG_CONFIG_HOME", (dir.path() / "config").string()};
    ctl::test::FakeApp fake;
    Runtime runtime;

    explicit SettingsWorld(Settings initial, bool renderer_starts = true)
        : fake(std::move(initial), {"lumo"}, std::nullopt,
               renderer_starts ? lumo::testing::built_program("lumo-fake-renderer") : dir.path() / "no-such-renderer") {}

    fs::path settings_file() const { return dir.path() / "config" / "com.velthar.lumo" / "settings.json"; }
    Settings stored() {
        std::lock_guard lock(fake.app->state().settings_lock);
        return fake.app->state().settings;
    }
    Answer call(std::string_view name, std::string_view args) {
        Replies replies;
        invoke(fake.app, runtime, name, args, "main", replies.make());
        if (!replies.wait_count(1)) return rejected("no reply in time");
        return replies.answers().front();
    }
};

struct Row {
    std::string name;
    std::string args;
    std::function<void(Settings&)> before;  // the record the controller starts from
    std::function<void(Settings&)> change;  // what the command stores
    std::optional<std::string> line;        // what the renderer gets; none: no renderer is started
};

// The path as a JSON string.
std::string json_path(const fs::path& path) { return nlohmann::json(path.string()).dump(); }

// One or more rows for every command of the table, edge values among them.
std::vector<Row> rows() {
    const auto none = [](Settings&) {};
    const fs::path folder = fs::temp_directory_path();
    const fs::path program = fs::read_symlink("/proc/self/exe");
    return {
        {"set_loop", R"({"on":true})", none, [](Settings& s) { s.loop_playback = true; }, R"({"cmd":"set_loop","on":true})"},
        {"set_fail", R"({"on":true})", none, [](Settings& s) { s.fail = true; }, R"({"cmd":"set_fail","on":true})"},
        {"set_speed", R"({"x":100})", none, [](Settings& s) { s.speed = 16.0f; }, R"({"cmd":"set_speed","x":100.0})"},
        {"set_speed", R"({"x":0.01})", none, [](Settings& s) { s.speed = 0.05f; }, R"({"cmd":"set_speed","x":0.01})"},
        {"set_speed", R"({"x":1.25})", none, [](Settings& s) { s.speed = 1.25f; }, R"({"cmd":"set_speed","x":1.25})"},
        {"set_fps", R"({"fps":144})", none, [](Settings& s) { s.fps = 144; }, R"({"cmd":"set_fps","fps":144})"},
        {"set_master_volume", R"({"v":0.25})", none, [](Settings& s) { s.master_volume = 0.25f; },
         R"({"cmd":"set_master","v":0.25})"},
        {"set_volume", R"({"v":1.5})", none, [](Settings& s) { s.volume = 1.0f; }, R"({"cmd":"set_volume","v":1.0})"},
        {"set_volume", R"({"v":-0.2})", none, [](Settings& s) { s.volume = 0.0f; }, R"({"cmd":"set_volume","v":0.0})"},
        {"set_hits_volume", R"({"v":0.3})", none, [](Settings& s) { s.hits_volume = 0.3f; },
         R"({"cmd":"set_hits_volume","v":0.3})"},
        // Hitsounds off: the volume waits, nothing is sent and no renderer is started for it.
        {"set_hits_volume", R"({"v":0.3})", [](Settings& s) { s.hitsound = false; },
         [](Settings& s) { s.hits_volume = 0.3f; }, std::nullopt},
        {"set_hitsound", R"({"on":false})", none, [](Settings& s) { s.hitsound = false; },
         R"({"cmd":"set_hits_volume","v":0.0})"},
        {"set_hitsound", R"({"on":true})",
         [](Settings& s) {
             s.hitsound = false;
             s.hits_volume = 0.4f;
         },
         [](Settings& s) { s.hitsound = true; }, R"({"cmd":"set_hits_volume","v":0.4})"},
        {"set_audio_offset", R"({"ms":5000})", none, [](Settings& s) { s.audio_offset_ms = 1000.0f; },
         R"({"cmd":"set_offset","ms":1000.0})"},
        {"set_audio_offset", R"({"ms":-1e9})", none, [](Settings& s) { s.audio_offset_ms = -1000.0f; },
         R"({"cmd":"set_offset","ms":-1000.0})"},
        {"set_audio_device", R"({"id":"pulse:lumo_null"})", none, [](Settings& s) { s.audio_device = "pulse:lumo_null"; },
         R"({"cmd":"set_audio_device","id":"pulse:lumo_null"})"},
        {"set_audio_device", R"({"id":""})", [](Settings& s) { s.audio_device = "pulse:x"; },
         [](Settings& s) { s.audio_device.reset(); }, R"({"cmd":"set_audio_device","id":null})"},
        {"set_beatmap_hitsounds", R"({"on":false})", none, [](Settings& s) { s.beatmap_hitsounds = false; },
         R"({"cmd":"set_beatmap_hitsounds","on":false})"},
        {"set_debug_window", R"({"on":true})", none, [](Settings& s) { s.debug_window = true; },
         R"({"cmd":"set_debug_window","on":true})"},
        {"set_upscale", R"({"mode":"anime4k-ca","quality":null})", [](Settings& s) { s.upscale_quality = "ul"; },
         [](Settings& s) {
             s.upscale = "anime4k-ca";
             s.upscale_quality = "m";
         },
         R"({"cmd":"set_upscale","mode":"anime4k-ca","quality":"m"})"},
        {"set_upscale", R"({"mode":"fsr","quality":"vl"})", none,
         [](Settings& s) {
             s.upscale = "fsr";
             s.upscale_quality = "vl";
         },
         R"({"cmd":"set_upscale","mode":"fsr","quality":"vl"})"},
        {"set_hidden", R"({"on":true})", none, [](Settings& s) { s.hidden = true; }, R"({"cmd":"set_hidden","on":true})"},
        {"set_bg_opacity", R"({"v":2})", none, [](Settings& s) { s.bg_opacity = 1.0f; },
         R"({"cmd":"set_bg_opacity","v":1.0})"},
        {"set_render_mode", R"({"mode":"fs_sleep"})", none, [](Settings& s) { s.render_mode = "fs_sleep"; },
         R"({"cmd":"set_render_mode","mode":"fs_sleep"})"},
        {"set_fade_audio", R"({"on":false})", none, [](Settings& s) { s.fade_audio = false; },
         R"({"cmd":"set_fade","on":false})"},
        {"set_cursor_ripples", R"({"on":true})", none, [](Settings& s) { s.cursor_ripples = true; },
         R"({"cmd":"set_cursor_ripples","on":true})"},
        {"set_cursor_trail", R"({"on":false})", none, [](Settings& s) { s.cursor_trail = false; },
         R"({"cmd":"set_cursor_trail","on":false})"},
        {"set_snaking_out", R"({"on":false})", none, [](Settings& s) { s.snaking_out = false; },
         R"({"cmd":"set_snaking_out","on":false})"},
        {"set_snaking_in", R"({"on":false})", none, [](Settings& s) { s.snaking_in = false; },
         R"({"cmd":"set_snaking_in","on":false})"},
        {"set_cursor_size", R"({"x":0})", none, [](Settings& s) { s.cursor_size = 0.1f; },
         R"({"cmd":"set_cursor_size","x":0.1})"},
        {"set_cursor_size", R"({"x":3})", none, [](Settings& s) { s.cursor_size = 2.0f; },
         R"({"cmd":"set_cursor_size","x":2.0})"},
        {"set_cursor", R"({"on":false})", none, [](Settings& s) { s.cursor = false; }, R"({"cmd":"set_cursor","on":false})"},
        {"set_break_lighten", R"({"on":true})", none, [](Settings& s) { s.break_lighten = true; },
         R"({"cmd":"set_break_lighten","on":true})"},
        {"set_reduce_anim", R"({"on":true})", none, [](Settings& s) { s.reduce_anim = true; },
         R"({"cmd":"set_hit_animations","on":false})"},
        {"set_pp", R"({"on":true})", none, [](Settings& s) { s.pp = true; }, R"({"cmd":"set_pp","on":true})"},
        {"set_hud", R"({"on":true})", none, [](Settings& s) { s.hud = true; }, R"({"cmd":"set_hud","on":true})"},
        {"set_gameplay_hidden", R"({"on":true})", none, [](Settings& s) { s.gameplay_hidden = true; },
         R"({"cmd":"set_gameplay_hidden","on":true})"},
        {"set_force_skin_colours", R"({"on":true})", [folder](Settings& s) { s.skin = folder.string(); },
         [](Settings& s) { s.force_skin_colours = true; },
         R"({"cmd":"set_skin","skin":)" + json_path(folder) + R"(,"force_colours":true})"},
        {"set_force_skin_colours", R"({"on":false})",
         [](Settings& s) {
             s.skin = "/no/such/skin";
             s.force_skin_colours = true;
         },
         [](Settings& s) { s.force_skin_colours = false; }, R"({"cmd":"set_skin","skin":null,"force_colours":false})"},
        {"set_ffmpeg_bins", R"({"ffmpeg":)" + json_path(program) + R"(,"ffprobe":null})", none,
         [program](Settings& s) { s.ffmpeg = program.string(); },
         R"({"cmd":"set_ffmpeg_bins","ffmpeg":)" + json_path(program) + R"(,"ffprobe":null})"},
        {"set_ffmpeg_bins", R"({"ffmpeg":null,"ffprobe":null})",
         [](Settings& s) {
             s.ffmpeg = "/old/ffmpeg";
             s.ffprobe = "/old/ffprobe";
         },
         [](Settings& s) {
             s.ffmpeg.reset();
             s.ffprobe.reset();
         },
         R"({"cmd":"set_ffmpeg_bins","ffmpeg":null,"ffprobe":null})"},
        {"set_log_enabled", R"({"on":true})", none, [](Settings& s) { s.log_enabled = true; }, R"({"cmd":"set_log","on":true})"},
        {"set_star_min", R"({"min":4.5})", none, [](Settings& s) { s.star_min = 4.5; }, std::nullopt},
        {"set_target_star", R"({"star":6.25})", none, [](Settings& s) { s.target_star = 6.25; }, std::nullopt},
        {"set_target_star", R"({"star":null})", [](Settings& s) { s.target_star = 3.0; },
         [](Settings& s) { s.target_star.reset(); }, std::nullopt},
        {"set_quick_add", R"({"on":false})", none, [](Settings& s) { s.quick_add = false; }, std::nullopt},
        {"set_dblclick_add", R"({"on":true})", none, [](Settings& s) { s.dblclick_add = true; }, std::nullopt},
        {"set_close_action", R"({"action":"tray"})", none, [](Settings& s) { s.close_action = "tray"; }, std::nullopt},
        {"set_close_action", R"({"action":null})", [](Settings& s) { s.close_action = "exit"; },
         [](Settings& s) { s.close_action.reset(); }, std::nullopt},
        {"set_quick_mods", R"({"mods":72})", none, [](Settings& s) { s.quick_mods = 72; }, std::nullopt},
        // No library track plays: nothing to load again.
        {"set_monitor", R"({"device":"DP-1"})", none, [](Settings& s) { s.monitor = "DP-1"; }, std::nullopt},
        {"set_storyboard", R"({"on":false})", none, [](Settings& s) { s.storyboard = false; }, std::nullopt},
        {"set_autostart", R"({"on":false})", [](Settings& s) { s.autostart = true; },
         [](Settings& s) { s.autostart = false; }, std::nullopt},
    };
}

// The commands whose reply is null whatever the renderer did.
const std::set<std::string> reply_null_always = {"set_audio_device", "set_debug_window", "set_log_enabled"};

Settings initial_of(const Row& row) {
    Settings initial = Settings::defaults();
    row.before(initial);
    return initial;
}

Settings expected_of(const Row& row) {
    Settings expected = initial_of(row);
    row.change(expected);
    return expected;
}

TEST(CommandsSettings, EveryRowIsCovered) {
    std::set<std::string> covered;
    for (const auto& row : rows()) covered.insert(row.name);
    for (const auto& body : settings_bodies()) EXPECT_TRUE(covered.contains(std::string(body.name))) << body.name;
    EXPECT_EQ(settings_bodies().size(), 40u);
}

TEST(CommandsSettings, EachRowStoresSavesAndSendsItsValue) {
    LUMO_REQUIRE_PROGRAM(lumo::testing::built_program("lumo-fake-renderer").string());
    for (const auto& row : rows()) {
        SCOPED_TRACE(row.name + " " + row.args);
        SettingsWorld world(initial_of(row));
        EXPECT_EQ(world.call(row.name, row.args), resolved("null"));
        if (row.name == "set_log_enabled") logging::set_enabled(false);
        const Settings expected = expected_of(row);
        EXPECT_EQ(world.stored().to_value(), expected.to_value());
        const auto saved = Settings::read_file(world.settings_file());
        ASSERT_TRUE(saved) << saved.error().message();
        EXPECT_EQ(saved->to_value(), expected.to_value());
        if (row.line) {
            // The start's 21 setting lines come first.
            ASSERT_TRUE(world.fake.wait_received(22));
            EXPECT_EQ(world.fake.received().at(21), *row.line);
        } else {
            EXPECT_FALSE(world.fake.running());
            EXPECT_TRUE(world.fake.received().empty());
        }
    }
}

TEST(CommandsSettings, WithNoRendererTheValueIsStillStoredAndSavedAndTheStartsTextReplied) {
    for (const auto& row : rows()) {
        SCOPED_TRACE(row.name + " " + row.args);
        SettingsWorld world(initial_of(row), false);
        const bool sends = row.line.has_value();
        const Answer expected_reply =
            !sends || reply_null_always.contains(row.name) ? resolved("null") : rejected(std::strerror(ENOENT));
        EXPECT_EQ(world.call(row.name, row.args), expected_reply);
        if (row.name == "set_log_enabled") logging::set_enabled(false);
        EXPECT_EQ(world.stored().to_value(), expected_of(row).to_value());
        EXPECT_EQ(Settings::read_file(world.settings_file()).value_or(Settings::defaults()).to_value(), expected_of(row).to_value());
    }
}

// settings.json on a disk with no room: the old file stays whole, the change holds for this run
// and reaches the renderer, and the reply is the save's error, which names the file and why; the
// log says the same. Once there is room the next save writes what was kept.
TEST(CommandsSettingsFullDisk, AFailedSaveIsTheRepliesErrorAndTheFileStaysWhole) {
    LUMO_REQUIRE_PROGRAM(lumo::testing::built_program("lumo-fake-renderer").string());
    lumo::testing::SmallTmpfs disk(256 << 10);
    LUMO_REQUIRE_MOUNT(disk);
    const fs::path file = disk.path() / "com.velthar.lumo" / "settings.json";
    const std::string error = "保存设置失败: cannot write " + file.string() + ": " + std::strerror(ENOSPC);
    const auto on_disk = [&] { return Settings::read_file(file).value_or(Settings::defaults()).to_value(); };
    for (const auto& row : rows()) {
        // The autostart entry lies on the same disk: its own write fails first, and nothing is stored.
        if (row.name == "set_autostart") continue;
        SCOPED_TRACE(row.name + " " + row.args);
        SettingsWorld world(initial_of(row));
        ScopedEnv config("XDG_CONFIG_HOME", disk.path().string());
        disk.empty();
        ASSERT_TRUE(initial_of(row).save().has_value());
        const std::string before = on_disk();
        disk.fill();
        lumo::testing::LogCapture log;
        EXPECT_EQ(world.call(row.name, row.args), rejected(error));
        if (row.name == "set_log_enabled") logging::set_enabled(false);
        EXPECT_TRUE(log.has(log::Level::Warn, "lumo::settings", error));
        EXPECT_EQ(world.stored().to_value(), expected_of(row).to_value());
        EXPECT_EQ(on_disk(), before);
        if (row.line) {
            ASSERT_TRUE(world.fake.wait_received(22));
            EXPECT_EQ(world.fake.received().at(21), *row.line);
        }
        disk.empty();
        EXPECT_EQ(world.call("set_star_min", R"({"min":0.5})"), resolved("null"));
        Settings kept = expected_of(row);
        kept.star_min = 0.5;
        EXPECT_EQ(on_disk(), kept.to_value());
    }

    // The page's other commands that store a setting.
    struct Other {
        std::string name;
        std::string args;
        std::function<void(Settings&)> change;
    };
    const Other others[] = {
        {"playlist_set", R"({"mode":"random","collection":null})", [](Settings& s) { s.play_mode = PlayMode::random; }},
        {"close_window", R"({"mode":"tray","remember":true})", [](Settings& s) { s.close_action = "tray"; }},
        {"set_skin", R"({"path":null})", [](Settings& s) { s.skin.reset(); }},
    };
    for (const auto& other : others) {
        SCOPED_TRACE(other.name);
        Settings initial = Settings::defaults();
        initial.skin = "before";
        SettingsWorld world(initial);
        ScopedEnv config("XDG_CONFIG_HOME", disk.path().string());
        disk.empty();
        ASSERT_TRUE(initial.save().has_value());
        disk.fill();
        EXPECT_EQ(world.call(other.name, other.args), rejected(error));
        Settings changed = initial;
        other.change(changed);
        EXPECT_EQ(world.stored().to_value(), changed.to_value());
        EXPECT_EQ(on_disk(), initial.to_value());
    }
}

TEST(CommandsSettings, ARefusedValueStoresSavesAndSendsNothing) {
    const fs::path program = fs::read_symlink("/proc/self/exe");
    const std::string folder = fs::temp_directory_path().string();
    struct Refusal {
        std::string name;
        std::string args;
        std::string text;
    };
    const Refusal refusals[] = {
        {"set_render_mode", R"({"mode":"Always"})", "未知渲染模式：Always"},
        {"set_render_mode", R"({"mode":""})", "未知渲染模式："},
        {"set_upscale", R"({"mode":"anime4k-d","quality":null})", "未知超分模式:anime4k-d"},
        {"set_upscale", R"({"mode":"off","quality":"xl"})", "未知质量档:xl"},
        {"set_upscale", R"({"mode":"anime4k-x","quality":"xl"})", "未知超分模式:anime4k-x"},
        {"set_upscale", R"({"mode":"FSR"})", "未知超分模式:FSR"},
        {"set_close_action", R"({"action":""})", "未知关闭行为："},
        {"set_close_action", R"({"action":"Tray"})", "未知关闭行为：Tray"},
        {"set_ffmpeg_bins", R"({"ffmpeg":"/no/ffmpeg","ffprobe":"/no/ffprobe"})", "ffmpeg:文件不存在 /no/ffmpeg"},
        {"set_ffmpeg_bins", R"({"ffmpeg":"","ffprobe":null})", "ffmpeg:文件不存在 "},
        {"set_ffmpeg_bins", R"({"ffmpeg":null,"ffprobe":)" + json_path(folder) + "}", "ffprobe:文件不存在 " + folder},
        {"set_ffmpeg_bins", R"({"ffmpeg":)" + json_path(program) + R"(,"ffprobe":"/no/ffprobe"})",
         "ffprobe:文件不存在 /no/ffprobe"},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.name + " " + r.args);
        SettingsWorld world(Settings::defaults());
        EXPECT_EQ(world.call(r.name, r.args), rejected(r.text));
        EXPECT_EQ(world.stored().to_value(), Settings::defaults().to_value());
        EXPECT_FALSE(fs::exists(world.settings_file()));
        EXPECT_FALSE(world.fake.running());
    }
}

// The renderer runs the chosen tools: only a file that can be run is taken, through links too.
TEST(CommandsSettings, TheToolPathsNameProgramsThatCanRun) {
    LUMO_REQUIRE_PROGRAM(lumo::testing::built_program("lumo-fake-renderer").string());
    TempDir tools;
    const fs::path program = tools.path() / "ffmpeg";
    const fs::path text = tools.path() / "notes.txt";
    std::ofstream(program) << "#!/bin/sh\n";
    std::ofstream(text) << "x";
    fs::permissions(program, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    fs::permissions(text, fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink(program, tools.path() / "ffprobe");
    fs::create_symlink(text, tools.path() / "link-to-text");
    const auto args = [](const std::string& ffmpeg, const std::string& ffprobe) {
        return R"({"ffmpeg":)" + ffmpeg + R"(,"ffprobe":)" + ffprobe + "}";
    };
    const std::string accepted = "null";
    struct Case {
        std::string args;
        Answer reply;
    };
    for (const auto& c : {
             Case{args(json_path(program), json_path(tools.path() / "ffprobe")), resolved(accepted)},
             Case{args(json_path("/etc/passwd"), "null"), rejected("ffmpeg:不是可执行文件 /etc/passwd")},
             Case{args(json_path(program), json_path(text)), rejected("ffprobe:不是可执行文件 " + text.string())},
             Case{args("null", json_path(tools.path() / "link-to-text")),
                  rejected("ffprobe:不是可执行文件 " + (tools.path() / "link-to-text").string())},
             // Missing is told first, as before.
             Case{args(json_path(tools.path() / "none"), json_path(text)),
                  rejected("ffmpeg:文件不存在 " + (tools.path() / "none").string())},
         }) {
        SCOPED_TRACE(c.args);
        SettingsWorld world(Settings::defaults());
        EXPECT_EQ(world.call("set_ffmpeg_bins", c.args), c.reply);
        if (!c.reply.ok) {
            EXPECT_EQ(world.stored().to_value(), Settings::defaults().to_value());
            EXPECT_FALSE(world.fake.running());
        } else {
            EXPECT_EQ(world.stored().ffprobe, (tools.path() / "ffprobe").string());
        }
    }
}

// The reload of the track playing on a change of monitor or storyboard, over the real osu!lazer
// library: the same difficulty and mods, from the kept position.
class CommandsReload : public ::testing::Test {
protected:
    void SetUp() override {
        LUMO_REQUIRE_OSU_DATA();
        world = std::make_unique<ctl::test::PlayWorld>();
        recorded = std::make_unique<ctl::test::RecordedApp>();
        auto library = ctl::load_library(*recorded->app, "lazer", false);
        ASSERT_TRUE(library) << library.error().message();
        const LibrarySet* found = ctl::test::set_with_difficulties(**library, 2);
        ASSERT_NE(found, nullptr);
        set = *found;
        // The lowest star rating: not the one the target-star rule would choose again.
        sha2 = std::ranges::min_element(set.beatmaps, {}, &LibraryBeatmap::star_rating)->sha2;
        auto& state = recorded->app->state();
        {
            std::lock_guard lock(state.playlist_lock);
            state.playlist.add(set.id, sha2, 72, "t", "a", 1000.0);
            state.playlist.add("other", std::nullopt, 8, "o", "o", 1000.0);
            ASSERT_TRUE(state.playlist.find(set.id, sha2));
            entry = *state.playlist.current();
        }
        ASSERT_TRUE(ctl::play_track(*recorded->app, entry, 0.0f));
        first_load = last_load();
    }

    nlohmann::json last_load() {
        const auto sent = recorded->sent();
        for (auto it = sent.rbegin(); it != sent.rend(); ++it) {
            auto line = nlohmann::json::parse(*it);
            if (line["cmd"] == "load") return line;
        }
        return nullptr;
    }
    void keep(Event event) {
        std::lock_guard lock(recorded->app->state().last_event_lock);
        recorded->app->state().last_event = std::move(event);
    }
    Answer call(std::string_view name, std::string_view args) {
        Replies replies;
        invoke(recorded->app, runtime, name, args, "main", replies.make());
        if (!replies.wait_count(1)) return rejected("no reply in time");
        return replies.answers().front();
    }

    std::unique_ptr<ctl::test::PlayWorld> world;
    std::unique_ptr<ctl::test::RecordedApp> recorded;
    Runtime runtime;
    LibrarySet set;
    std::string sha2;
    QueueEntry entry;
    nlohmann::json first_load;
};

TEST_F(CommandsReload, TheTrackPlayingLoadsAgainWithItsDifficultyAndModsFromTheKeptPosition) {
    EXPECT_EQ(first_load["mods"], 72);
    keep(Event{Event::Status{.t_ms = 42000.0f, .duration_ms = 90000.0f, .playing = true}});
    EXPECT_EQ(call("set_storyboard", R"({"on":false})"), resolved("null"));
    auto reload = last_load();
    EXPECT_EQ(reload["path"], first_load["path"]);
    EXPECT_EQ(reload["manifest"], first_load["manifest"]);
    EXPECT_EQ(reload["mods"], 72);
    EXPECT_EQ(reload["start"], 42000.0);
    EXPECT_EQ(reload["storyboard"], false);
    EXPECT_EQ(reload["video"], false);
    // The page keeps the same playlist entry as the one playing.
    const auto tracks = recorded->emitted("wall://track");
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(nlohmann::json::parse(tracks.back())["qid"], entry.qid);
    EXPECT_EQ(nlohmann::json::parse(tracks.back())["sha2"], sha2);

    // After `unloaded` (and any event that is no status) it starts from 0; a position before
    // the start is raised to 0.
    struct Kept {
        Event event;
        double start;
    };
    const Kept kept[] = {
        {Event{Event::Unloaded{}}, 0.0},
        {Event{Event::Status{.t_ms = -250.0f}}, 0.0},
        {Event{Event::Exited{}}, 0.0},
    };
    for (const auto& k : kept) {
        keep(k.event);
        EXPECT_EQ(call("set_monitor", R"({"device":"DP-1"})"), resolved("null"));
        reload = last_load();
        EXPECT_EQ(reload["path"], first_load["path"]);
        EXPECT_EQ(reload["mods"], 72);
        EXPECT_EQ(reload["start"], k.start);
    }
}

// The renderer starts every load playing: a track the user had paused is paused again after it.
TEST_F(CommandsReload, APausedTrackIsPausedAgainAfterItsLoad) {
    for (const bool playing : {false, true}) {
        keep(Event{Event::Status{.t_ms = 5000.0f, .duration_ms = 90000.0f, .playing = playing}});
        const auto before = recorded->sent().size();
        EXPECT_EQ(call("set_monitor", R"({"device":null})"), resolved("null"));
        const auto sent = recorded->sent();
        ASSERT_GT(sent.size(), before);
        std::vector<std::string> cmds;
        for (auto i = before; i < sent.size(); ++i) cmds.push_back(nlohmann::json::parse(sent[i])["cmd"]);
        const std::vector<std::string> expected =
            playing ? std::vector<std::string>{"load"} : std::vector<std::string>{"load", "pause"};
        EXPECT_EQ(cmds, expected) << (playing ? "playing" : "paused");
    }
}

TEST_F(CommandsReload, AnEntryOfAnotherTrackLendsNoMods) {
    {
        std::lock_guard lock(recorded->app->state().playlist_lock);
        ASSERT_TRUE(recorded->app->state().playlist.find("other", std::nullopt));
    }
    keep(Event{Event::Status{.t_ms = 1000.0f}});
    EXPECT_EQ(call("set_storyboard", R"({"on":true})"), resolved("null"));
    const auto reload = last_load();
    EXPECT_EQ(reload["path"], first_load["path"]);
    EXPECT_EQ(reload["mods"], 0);
    EXPECT_EQ(reload["start"], 1000.0);
}

TEST_F(CommandsReload, NothingIsLoadedForASavedFileTrackOrWithoutATrack) {
    const auto lines = recorded->sent().size();
    keep(Event{Event::Status{.t_ms = 42000.0f}});
    // A beatmap file played by its path at start-up clears the flag.
    recorded->app->state().playlist_track = false;
    EXPECT_EQ(call("set_monitor", R"({"device":null})"), resolved("null"));
    EXPECT_EQ(recorded->sent().size(), lines);
    recorded->app->state().playlist_track = true;
    {
        std::lock_guard lock(recorded->app->state().settings_lock);
        recorded->app->state().settings.lazer_set.reset();
    }
    EXPECT_EQ(call("set_storyboard", R"({"on":false})"), resolved("null"));
    EXPECT_EQ(recorded->sent().size(), lines);
}

// A controller killed at any moment leaves a settings.json that reads, holding one of the values
// it was sent: the saves replace the file whole.
TEST(CommandsSettingsCrash, SettingsJsonSurvivesTheControllerKilledWhileItSaves) {
    const auto inspect = lumo::testing::built_program("lumo-inspect");
    LUMO_REQUIRE_PROGRAM(inspect.string());
    TempDir dir;
    const fs::path app_data = dir.path() / "config" / "com.velthar.lumo";
    const fs::path file = app_data / "settings.json";
    Settings initial = Settings::defaults();
    initial.volume = 0.25f;
    initial.fps = 75;  // away from the defaults, so a reset would show
    initial.save_to(app_data);
    ASSERT_TRUE(fs::exists(file));

    std::string script;
    for (int i = 0; i < 10000; ++i) script += i % 2 == 0 ? "set_volume {\"v\":0.75}\n" : "set_volume {\"v\":0.25}\n";
    const fs::path script_file = dir.path() / "script.txt";
    std::ofstream(script_file) << script;
    const auto environment = lumo::testing::environment_with({{"XDG_CONFIG_HOME", (dir.path() / "config").string()},
                                                              {"XDG_DATA_HOME", (dir.path() / "data").string()},
                                                              {"HOME", (dir.path() / "home").string()},
                                                              {"WINEPREFIX", std::nullopt},
                                                              {"DISPLAY", std::nullopt}});
    const auto inode = [&]() -> ino_t {
        struct stat info {};
        return ::stat(file.c_str(), &info) == 0 ? info.st_ino : 0;
    };

    std::mt19937 random(12345);
    std::uniform_int_distribution<int> delay_us(0, 20000);
    for (int kill = 0; kill < 50; ++kill) {
        SCOPED_TRACE(kill);
        const ino_t before = inode();
        {
            lumo::testing::ChildProcess controller(
                inspect, {"controller", "--renderer", (dir.path() / "no-such-renderer").string(), "--script", script_file.string()},
                environment);
            ASSERT_TRUE(controller.started());
            // Saves are under way once the file has been replaced; then a random moment.
            const auto until = std::chrono::steady_clock::now() + reply_timeout;
            while (inode() == before && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
            ASSERT_NE(inode(), before) << "the controller saved nothing";
            std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
            ::kill(controller.pid(), SIGKILL);
        }
        const auto read = Settings::read_file(file);
        ASSERT_TRUE(read) << read.error().message();
        EXPECT_TRUE(read->volume == 0.25f || read->volume == 0.75f) << read->volume;
        Settings rest = *read;
        rest.volume = initial.volume;
        EXPECT_EQ(rest.to_value(), initial.to_value());
    }
}

} // namespace
} // namespace lumo::commands::test
