#pragma once
// Access to the shared real-world test data that sits beside the checkout.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace lumo::testing {

inline std::filesystem::path fixtures_dir() { return LUMO_FIXTURES_DIR; }
inline std::filesystem::path source_dir() { return LUMO_SOURCE_DIR; }

// Path of a fixture, relative to the fixtures folder.
inline std::filesystem::path fixture(const std::filesystem::path& relative) {
    return fixtures_dir() / relative;
}

inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

} // namespace lumo::testing

// Skips the current test when a fixture is missing (a checkout without the shared data).
#define LUMO_REQUIRE_FIXTURE(path)                                                        \
    do {                                                                                  \
        if (!std::filesystem::exists(path)) GTEST_SKIP() << "fixture missing: " << (path); \
    } while (0)
