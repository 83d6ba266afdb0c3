#pragma once
// Which addresses are the page's own in the desktop window: `lumo://app/<file>` for a file of the
// asset table, and nothing else. The path is taken as written (no decoding, no "..", no query or
// fragment), so an address either names a table entry exactly or names nothing.

#include "platform/host/page_assets.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace lumo::host {

inline constexpr std::string_view page_scheme = "lumo";
inline constexpr std::string_view page_origin = "lumo://app";

// The table path ("/index.html") that `uri` names; none when it names no file of the table.
std::optional<std::string> page_path_of(std::string_view uri, const PageAssets& assets);

// The address of a table file ("index.html" → "lumo://app/index.html").
std::string page_uri(std::string_view file);

} // namespace lumo::host
