#pragma once
// The control process's module as the program finds it: a file beside the program's resources,
// and the one function it exports.

#include <filesystem>
#include <string_view>

namespace lumo::control {

// Relative to the folder above the program's own (bin/..), in the build tree as installed.
inline constexpr std::string_view module_file = "lib/lumo/lumo-control.so";
inline constexpr const char* entry_symbol = "lumo_control_main";

// Runs the control process with the program's arguments to its end; it never returns.
using Entry = void (*)(int argc, char** argv);

inline std::filesystem::path module_path(const std::filesystem::path& program) {
    return program.parent_path().parent_path() / module_file;
}

} // namespace lumo::control
