#pragma once
// The skin setting as a folder the renderer can read.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace lumo::ctl {

class App;

inline constexpr std::string_view lazer_skin_prefix = "realm:skin:";

// None: the built-in skin. "realm:skin:ID" is an osu!lazer skin of the current source's
// library, copied out of the file store into skin-cache of the application data folder; any
// other value is a skin folder, kept when it exists. Every failure is simply no skin.
std::optional<std::filesystem::path> resolve_skin(App& app, const std::optional<std::string>& setting);

} // namespace lumo::ctl
