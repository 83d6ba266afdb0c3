#pragma once
// The bundled demo set: what a start plays when there was nothing to play again and neither
// osu!lazer nor osu!stable is installed, so a fresh machine's wallpaper is not left empty.

#include "platform/sys/error.hpp"

#include <filesystem>
#include <optional>
#include <string_view>

namespace lumo::ctl {
class App;
}

namespace lumo::shell {

// Under the resource folder's demo/ folder (`make run` assembles it there).
inline constexpr std::string_view demo_beatmap_name = "Lumo - Demo (Lumo) [Normal].osu";

// The demo beatmap of the resource folder; none when there is no such file.
std::optional<std::filesystem::path> bundled_demo(const std::optional<std::filesystem::path>& resource_dir);

// Plays `demo` by its path, as a saved path is played but over and over, when neither
// installation is found; the settings stay as they are. True when it was sent.
Result<bool> play_demo_without_installation(ctl::App& app, const std::optional<std::filesystem::path>& demo);

} // namespace lumo::shell
