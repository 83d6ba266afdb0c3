#pragma once
// The cover of an osu!lazer set for the control page.

#include "src/library/library.hpp"

#include <filesystem>
#include <optional>
#include <string>

namespace lumo::lazer {

// The background the set's first difficulty that names one names (else the largest picture),
// read from the store as a data URL; none when there is no such picture or it cannot be read.
std::optional<std::string> set_cover(const std::filesystem::path& data_dir, const LibrarySet& set);

} // namespace lumo::lazer
