#pragma once
// What a renderer start is made of, as pure functions of the settings and the control process's
// arguments: its command line, its environment, and the 21 setting lines written to it before
// anything else. ensure_running and `lumo-inspect renderer-start` both build a start from these.

#include "platform/sys/error.hpp"
#include "src/protocol/command.hpp"
#include "src/settings/settings.hpp"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace lumo::ctl {

class App;

// The program, `--wallpaper`, then the preview options found in the control arguments (program
// path included in the scan): each exact `--preview`, with the argument after it when that is a
// size (not empty, no leading "-", a lower-case "x"), and each `--preview=…` whole.
std::vector<std::string> renderer_argv(const std::string& program, const std::vector<std::string>& control_args);

// Variables set (a value) or removed (none) in the renderer's environment. LUMO_AUDIO_DEVICE is
// always named: the chosen device, or removed so that one of ours does not leak through.
std::map<std::string, std::optional<std::string>> renderer_environment(const Settings& settings);

// The 21 setting commands, in the order the renderer receives them.
std::vector<Command> setting_commands(const Settings& settings, const Command::SetFfmpegBins& bins);

// Those commands as one text of 21 lines, each ending with a line feed.
Result<std::string> setting_lines(const Settings& settings, const Command::SetFfmpegBins& bins);

// The tool `name` ("ffmpeg", "ffprobe") in the folder `bin` of the host's resource folder, when
// that is an existing file; none otherwise.
std::optional<std::string> resource_tool_path(App& app, const std::string& name);

// `ffmpeg` and `ffprobe` for the renderer: the setting when set (an empty text counts as set),
// else the bundled tool, else none.
Command::SetFfmpegBins ffmpeg_bins(App& app, const Settings& settings);

} // namespace lumo::ctl
