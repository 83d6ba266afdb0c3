#pragma once
// Where the application keeps its own files: settings, log, path cache and skin cache all live in
// one per-user folder named after the application identifier.

#include <filesystem>
#include <optional>
#include <string_view>

namespace lumo::sys {

inline constexpr std::string_view app_identifier = "com.velthar.lumo";

// $XDG_CONFIG_HOME, or ~/.config when that variable is unset, empty or relative: the user's
// configuration folder, which the desktop's own folders (autostart) live in as well. None when
// no home folder can be found at all.
std::optional<std::filesystem::path> config_home();

// $XDG_CONFIG_HOME/com.velthar.lumo, or ~/.config/com.velthar.lumo when that variable is unset,
// empty or relative (relative values are ignored, as the XDG rules ask). None when no home folder
// can be found at all. The environment is read at every call; the folder is not created.
std::optional<std::filesystem::path> app_data_dir();

// $XDG_DATA_HOME, or ~/.local/share when that variable is unset, empty or relative: where other
// programs (osu!lazer among them) keep their data. None when no home folder can be found.
std::optional<std::filesystem::path> user_data_home();

} // namespace lumo::sys
