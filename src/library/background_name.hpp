#pragma once
// The background picture a .osu file names.

#include <optional>
#include <string>
#include <string_view>

namespace lumo::library {

// The file name of the first "0,0," event of the [Events] section, as written (quotes removed),
// or none. Other forms of the background event are not recognised.
std::optional<std::string> parse_background_name(std::string_view osu_text);

} // namespace lumo::library
