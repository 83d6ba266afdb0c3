#pragma once
// Tests that need an outside program (Xvfb, ffmpeg, the built lumo) skip when it is missing,
// except under `make test`, which sets LUMO_TESTS_STRICT=1: there every tool is installed and
// built, so a missing one is a failure, not a silent skip.

#include "tools/testing/child_process.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace lumo::testing {

inline bool strict_tools() {
    const char* value = std::getenv("LUMO_TESTS_STRICT");
    return value != nullptr && std::string_view(value) == "1";
}

// The built programs of this checkout.
inline std::filesystem::path built_program(std::string_view name) {
    return std::filesystem::path(LUMO_BINARY_DIR) / "bin" / name;
}

} // namespace lumo::testing

// Skips (or, strict, fails) the current test when the program cannot be found. Use in the test
// body, or in a function returning void that the test calls and then checks IsSkipped().
#define LUMO_REQUIRE_PROGRAM(program)                                                              \
    do {                                                                                           \
        if (::lumo::testing::find_program(program).empty()) {                                      \
            if (::lumo::testing::strict_tools()) FAIL() << "program missing: " << (program);       \
            GTEST_SKIP() << "program missing: " << (program);                                      \
        }                                                                                          \
    } while (0)
