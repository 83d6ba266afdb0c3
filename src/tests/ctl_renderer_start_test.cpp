// What a renderer start is made of: the command line, the environment and the setting lines,
// from the settings and the control process's arguments.

#include "src/ctl/renderer_start.hpp"
#include "src/tests/ctl_support.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace lumo::ctl {
namespace {

using test::RecordingHost;

// The 21 lines of the default settings, in the renderer's order.
const std::vector<std::string> default_lines{
    R"({"cmd":"set_volume","v":0.6})",
    R"({"cmd":"set_hits_volume","v":0.6})",
    R"({"cmd":"set_hud","on":false})",
    R"({"cmd":"set_pp","on":false})",
    R"({"cmd":"set_hit_animations","on":true})",
    R"({"cmd":"set_break_lighten","on":false})",
    R"({"cmd":"set_cursor","on":true})",
    R"({"cmd":"set_cursor_size","x":1.0})",
    R"({"cmd":"set_snaking_in","on":true})",
    R"({"cmd":"set_snaking_out","on":true})",
    R"({"cmd":"set_cursor_trail","on":true})",
    R"({"cmd":"set_cursor_ripples","on":false})",
    R"({"cmd":"set_render_mode","mode":"always"})",
    R"({"cmd":"set_debug_window","on":false})",
    R"({"cmd":"set_bg_opacity","v":0.7})",
    R"({"cmd":"set_master","v":0.6})",
    R"({"cmd":"set_offset","ms":0.0})",
    R"({"cmd":"set_gameplay_hidden","on":false})",
    R"({"cmd":"set_fade","on":true})",
    R"({"cmd":"set_ffmpeg_bins","ffmpeg":null,"ffprobe":null})",
    R"({"cmd":"set_log","on":false})",
};

// Each case changes some settings (and maybe bundles tools) and names the lines that differ
// from the defaults: line number (1-based) to its text.
TEST(RendererStart, SettingLinesFollowTheSettingsInTheirFixedOrder) {
    testing::TempDir resources;
    std::filesystem::create_directories(resources.path() / "bin");
    std::ofstream(resources.path() / "bin" / "ffprobe") << "";
    std::filesystem::create_directories(resources.path() / "bin" / "ffmpeg");  // a folder is no tool
    const std::string bundled_probe = (resources.path() / "bin" / "ffprobe").string();

    struct Case {
        const char* name;
        std::function<void(Settings&)> change;
        bool with_resources;
        std::map<int, std::string> lines;
    };
    const std::vector<Case> cases{
        {"defaults", [](Settings&) {}, false, {}},
        {"hitsounds off silence the hits whatever their volume",
         [](Settings& s) { s.hitsound = false; s.hits_volume = 0.9f; }, false,
         {{2, R"({"cmd":"set_hits_volume","v":0.0})"}}},
        {"hitsounds on carry their volume", [](Settings& s) { s.hits_volume = 0.25f; }, false,
         {{2, R"({"cmd":"set_hits_volume","v":0.25})"}}},
        {"reduced animations turn hit animations off", [](Settings& s) { s.reduce_anim = true; }, false,
         {{5, R"({"cmd":"set_hit_animations","on":false})"}}},
        {"every other line takes its setting as it is",
         [](Settings& s) {
             s.volume = 0.1f; s.hud = true; s.pp = true; s.break_lighten = true; s.cursor = false;
             s.cursor_size = 1.5f; s.snaking_in = false; s.snaking_out = false; s.cursor_trail = false;
             s.cursor_ripples = true; s.render_mode = "never"; s.debug_window = true; s.bg_opacity = 0.25f;
             s.master_volume = 1.0f; s.audio_offset_ms = -12.5f; s.gameplay_hidden = true; s.fade_audio = false;
             s.log_enabled = true;
         },
         false,
         {{1, R"({"cmd":"set_volume","v":0.1})"}, {3, R"({"cmd":"set_hud","on":true})"},
          {4, R"({"cmd":"set_pp","on":true})"}, {6, R"({"cmd":"set_break_lighten","on":true})"},
          {7, R"({"cmd":"set_cursor","on":false})"}, {8, R"({"cmd":"set_cursor_size","x":1.5})"},
          {9, R"({"cmd":"set_snaking_in","on":false})"}, {10, R"({"cmd":"set_snaking_out","on":false})"},
          {11, R"({"cmd":"set_cursor_trail","on":false})"}, {12, R"({"cmd":"set_cursor_ripples","on":true})"},
          {13, R"({"cmd":"set_render_mode","mode":"never"})"}, {14, R"({"cmd":"set_debug_window","on":true})"},
          {15, R"({"cmd":"set_bg_opacity","v":0.25})"}, {16, R"({"cmd":"set_master","v":1.0})"},
          {17, R"({"cmd":"set_offset","ms":-12.5})"}, {18, R"({"cmd":"set_gameplay_hidden","on":true})"},
          {19, R"({"cmd":"set_fade","on":false})"}, {21, R"({"cmd":"set_log","on":true})"}}},
        {"set tools win, an empty text counts as set",
         [](Settings& s) { s.ffmpeg = "/opt/ff/ffmpeg"; s.ffprobe = ""; }, true,
         {{20, R"({"cmd":"set_ffmpeg_bins","ffmpeg":"/opt/ff/ffmpeg","ffprobe":""})"}}},
        {"unset tools fall back to bundled files, never to a folder", [](Settings&) {}, true,
         {{20, R"({"cmd":"set_ffmpeg_bins","ffmpeg":null,"ffprobe":")" + bundled_probe + R"("})"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto host = std::make_shared<RecordingHost>(c.with_resources ? std::optional(resources.path()) : std::nullopt);
        auto app = App::create(host, Settings::defaults());
        Settings settings = Settings::defaults();
        c.change(settings);
        std::vector<std::string> expected = default_lines;
        for (const auto& [number, line] : c.lines) expected[number - 1] = line;
        std::string joined;
        for (const auto& line : expected) joined += line + "\n";
        EXPECT_EQ(setting_lines(settings, ffmpeg_bins(*app, settings)).value(), joined);
    }
}

TEST(RendererStart, CommandLinePassesOnOnlyThePreviewOptions) {
    struct Case {
        std::vector<std::string> control;
        std::vector<std::string> passed;
    };
    const std::vector<Case> cases{
        {{"lumo"}, {}},
        {{"lumo", "--preview", "800x600"}, {"--preview", "800x600"}},
        {{"lumo", "--preview", "--hidden"}, {"--preview"}},
        {{"lumo", "--preview", "800"}, {"--preview"}},
        {{"lumo", "--preview", "800X600"}, {"--preview"}},
        {{"lumo", "--preview", ""}, {"--preview"}},
        {{"lumo", "--preview"}, {"--preview"}},
        {{"lumo", "--preview=800x600"}, {"--preview=800x600"}},
        {{"lumo", "--preview="}, {"--preview="}},
        {{"lumo", "--hidden", "--previewx", "-preview", "800x600"}, {}},
        {{"--preview", "1x1", "--preview=2x2", "--preview", "-3x3"}, {"--preview", "1x1", "--preview=2x2", "--preview"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> expected{"/bin/lumo", "--wallpaper"};
        expected.insert(expected.end(), c.passed.begin(), c.passed.end());
        EXPECT_EQ(renderer_argv("/bin/lumo", c.control), expected) << ::testing::PrintToString(c.control);
    }
}

TEST(RendererStart, EnvironmentNamesTheAudioDeviceOnlyWhenOneIsChosen) {
    const std::map<std::string, std::optional<std::string>> fixed{
        {"NO_MSAA", "1"}, {"NO_READBACK", "1"}, {"SB_CACHE_MB", "192"}, {"SB_GPU_MB", "1024"}};
    struct Case {
        std::optional<std::string> device;
        std::optional<std::string> passed;
    };
    for (const Case& c : std::vector<Case>{{std::nullopt, std::nullopt}, {"", std::nullopt}, {"pulse:sink-2", "pulse:sink-2"}}) {
        Settings settings;
        settings.audio_device = c.device;
        auto expected = fixed;
        expected["LUMO_AUDIO_DEVICE"] = c.passed;
        EXPECT_EQ(renderer_environment(settings), expected) << c.device.value_or("(unset)");
    }
}

} // namespace
} // namespace lumo::ctl
