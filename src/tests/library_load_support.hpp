#pragma once
// What the tests of the osu!stable and osu!lazer library loads share: the targets the loads log
// under, and a set read back as the names of its difficulties.

#include "src/library/library.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace lumo::testing {

inline constexpr std::string_view stable_log_target = "lumo::stable";
inline constexpr std::string_view lazer_log_target = "lumo::lazer";

// The names of the set's difficulties, in the set's order.
inline std::vector<std::string> names_of(const LibrarySet& set) {
    std::vector<std::string> out;
    for (const auto& b : set.beatmaps) out.push_back(b.name);
    return out;
}

} // namespace lumo::testing
