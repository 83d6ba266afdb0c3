#pragma once
// The cover of an osu!stable set for the control page.

#include "src/library/library.hpp"

#include <optional>
#include <string>

namespace lumo::stable {

// The background the first difficulty that names one names, read from the set folder as a data
// URL; when that picture cannot be read or is none, the set's picture find_set_file picks for
// the name. None without a root, or when nothing readable is found.
std::optional<std::string> set_cover(const LibrarySet& set);

} // namespace lumo::stable
