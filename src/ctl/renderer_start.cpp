#include "src/ctl/renderer_start.hpp"

#include "src/ctl/app.hpp"

#include <filesystem>
#include <string_view>
#include <system_error>

namespace lumo::ctl {

std::vector<std::string> renderer_argv(const std::string& program, const std::vector<std::string>& control_args) {
    std::vector<std::string> argv{program, "--wallpaper"};
    for (std::size_t i = 0; i < control_args.size(); ++i) {
        const std::string& arg = control_args[i];
        if (arg == "--preview") {
            argv.push_back(arg);
            if (i + 1 < control_args.size()) {
                const std::string& size = control_args[i + 1];
                if (!size.empty() && size.front() != '-' && size.find('x') != std::string::npos) argv.push_back(size);
            }
        } else if (arg.size() > 9 && arg.starts_with("--preview=")) {
            argv.push_back(arg);
        }
    }
    return argv;
}

std::map<std::string, std::optional<std::string>> renderer_environment(const Settings& settings) {
    std::map<std::string, std::optional<std::string>> env{
        {"NO_MSAA", "1"},
        {"NO_READBACK", "1"},
        {"SB_CACHE_MB", "192"},
        {"SB_GPU_MB", "1024"},
        {"LUMO_AUDIO_DEVICE", std::nullopt},
    };
    if (settings.audio_device && !settings.audio_device->empty()) env["LUMO_AUDIO_DEVICE"] = *settings.audio_device;
    return env;
}

std::vector<Command> setting_commands(const Settings& s, const Command::SetFfmpegBins& bins) {
    return {
        Command::SetVolume{s.volume},
        Command::SetHitsVolume{s.hitsound ? s.hits_volume : 0.0f},
        Command::SetHud{s.hud},
        Command::SetPp{s.pp},
        Command::SetHitAnimations{!s.reduce_anim},
        Command::SetBreakLighten{s.break_lighten},
        Command::SetCursor{s.cursor},
        Command::SetCursorSize{s.cursor_size},
        Command::SetSnakingIn{s.snaking_in},
        Command::SetSnakingOut{s.snaking_out},
        Command::SetCursorTrail{s.cursor_trail},
        Command::SetCursorRipples{s.cursor_ripples},
        Command::SetRenderMode{s.render_mode},
        Command::SetDebugWindow{s.debug_window},
        Command::SetBgOpacity{s.bg_opacity},
        Command::SetMaster{s.master_volume},
        Command::SetOffset{s.audio_offset_ms},
        Command::SetGameplayHidden{s.gameplay_hidden},
        Command::SetFade{s.fade_audio},
        bins,
        Command::SetLog{s.log_enabled},
    };
}

Result<std::string> setting_lines(const Settings& settings, const Command::SetFfmpegBins& bins) {
    std::string text;
    for (const Command& command : setting_commands(settings, bins)) {
        if (auto written = command.serialize(text); !written) return std::unexpected(std::move(written.error()));
        text += '\n';
    }
    return text;
}

std::optional<std::string> resource_tool_path(App& app, const std::string& name) {
    const auto resources = app.host().resource_dir();
    if (!resources) return std::nullopt;
    const std::filesystem::path tool = *resources / "bin" / name;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(tool, ec)) return std::nullopt;
    return tool.string();
}

Command::SetFfmpegBins ffmpeg_bins(App& app, const Settings& settings) {
    Command::SetFfmpegBins bins;
    bins.ffmpeg = settings.ffmpeg ? settings.ffmpeg : resource_tool_path(app, "ffmpeg");
    bins.ffprobe = settings.ffprobe ? settings.ffprobe : resource_tool_path(app, "ffprobe");
    return bins;
}

} // namespace lumo::ctl
