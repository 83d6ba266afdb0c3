#pragma once
// The log target of the wallpaper process's messages.

#include <string_view>

namespace lumo::wall {

inline constexpr std::string_view log_target = "lumo::wall";

} // namespace lumo::wall
