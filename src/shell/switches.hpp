#pragma once
// The command-line switches of the program: each compared with a whole argument, byte for byte,
// wherever it stands.

#include <span>
#include <string>
#include <string_view>

namespace lumo::shell {

inline constexpr std::string_view wallpaper_switch = "--wallpaper";
inline constexpr std::string_view hidden_switch = "--hidden";

bool has_switch(std::span<const std::string> args, std::string_view name);

} // namespace lumo::shell
