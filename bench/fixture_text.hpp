#pragma once
// The text of a real map from the shared test data, for the benchmarks.

#include <fstream>
#include <sstream>
#include <string>

namespace bench {

inline constexpr const char* marathon_map =
    "ppy-osu/osu.Game.Tests/Resources/Within Temptation - The Unforgiving (Armin) [Marathon].osu";

// Empty when the file is missing.
inline std::string fixture_text(const std::string& relative) {
    std::ifstream in(std::string(LUMO_FIXTURES_DIR) + "/" + relative, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

} // namespace bench
