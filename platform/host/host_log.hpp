#pragma once
// The log target every part of the host writes under.

#include <string_view>

namespace lumo::host {

inline constexpr std::string_view log_target = "lumo::host";

} // namespace lumo::host
