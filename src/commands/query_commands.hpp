#pragma once
// The page's read-only commands: the settings, the last kept renderer event, the tracks the
// player bar shows, the library folders, the monitors, the output devices and the video tools.
// None changes, saves, starts or sends anything; each reads afresh on every call and takes at
// most one lock at a time, briefly.

#include "src/commands/dispatch.hpp"

#include <filesystem>
#include <optional>
#include <string>

namespace lumo::commands {

// `DataDirStatus`: the folders chosen by hand and the ones in effect (osu!lazer's as its
// client.realm file), each as display text or null.
struct DataDirStatus {
    std::optional<std::filesystem::path> lazer_manual;
    std::optional<std::filesystem::path> lazer_effective;
    std::optional<std::filesystem::path> stable_manual;
    std::optional<std::filesystem::path> stable_effective;
};
std::string data_dir_status_json(const DataDirStatus& status);

Result<std::string> get_settings(Call& call, const Arguments& args);
Result<std::string> get_status(Call& call, const Arguments& args);
Result<std::string> playing_track(Call& call, const Arguments& args);
Result<std::string> current_track(Call& call, const Arguments& args);
Result<std::string> dir_status(Call& call, const Arguments& args);
Result<std::string> monitors(Call& call, const Arguments& args);
Result<std::string> ffmpeg_bin_status(Call& call, const Arguments& args);
Result<std::string> audio_devices(Call& call, const Arguments& args);

} // namespace lumo::commands
