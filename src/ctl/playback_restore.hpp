#pragma once
// Playing again what was playing: after a renderer restart, and at start-up.

#include "platform/sys/error.hpp"

#include <filesystem>
#include <optional>
#include <string>

namespace lumo::ctl {

class App;

// Rebuilds the playlist from the saved list and plays its current entry (or the saved library
// track), trying twice; a track that cannot be played is cleared from the settings and the
// beatmap saved by its path is played instead, when there is one. With nothing saved nothing is
// sent and no renderer is started. True when something was played; the only error is that of
// sending the saved path's `load`.
Result<bool> restore_playback(App& app);

// Plays a beatmap file by its path, outside the playlist, with the difficulty chosen by the
// renderer's own rule (none) or the one named, from `start_ms`. `repeat` plays it over and over
// whatever the loop setting says: the demo, the wallpaper's content when there is nothing else.
Result<void> play_path(App& app, const std::filesystem::path& path, std::optional<std::string> diff = std::nullopt,
                       float start_ms = 0.0f, bool repeat = false);

} // namespace lumo::ctl
