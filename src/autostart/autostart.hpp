#pragma once
// Starting Lumo with the desktop session: the XDG autostart entry lumo.desktop in the autostart
// folder of the user's configuration folder ($XDG_CONFIG_HOME/autostart, by default
// ~/.config/autostart). The entry, not settings.json, is the truth: start-up reads is_enabled().

#include "platform/sys/error.hpp"

#include <filesystem>
#include <optional>

namespace lumo::autostart {

// The entry's path; none when no configuration folder can be found.
std::optional<std::filesystem::path> entry_path();

// Writes the entry for `program`, creating the folder, through a temporary file renamed into
// place. The error is the system's text of what failed.
Result<void> enable_for(const std::filesystem::path& program);
// The same for the running executable.
Result<void> enable();

// Removes the entry; a missing one, or one that cannot be removed, is no failure.
void disable();

// Whether the entry is a regular file (links followed) that the session would start: readable,
// and not switched off by `Hidden=true` or `X-GNOME-Autostart-enabled=false`.
bool is_enabled();

} // namespace lumo::autostart
