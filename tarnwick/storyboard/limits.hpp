#pragma once
// Bounds on the work a storyboard may ask for. Scripts come from strangers: a loop repeated two
// billion times, variables that double a line with every substitution, a line of gigabytes or a
// trigger fired for every hit of a marathon must neither hang the loader nor exhaust memory.
// Real storyboards stay far below every bound; past one, the reader refuses or truncates and
// logs a warning.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tarnwick::storyboard {

inline constexpr std::string_view log_target = "tarnwick::storyboard";

struct Limits {
    // Longest script line read, before and after variable substitution; longer lines are skipped.
    std::size_t max_line_bytes = 64 * 1024;
    // Bytes that variable substitution may scan over one whole script; lines with variables
    // past it are skipped.
    std::uint64_t max_substitution_work = 256ull * 1024 * 1024;
    // Commands the compiler places into channel lists over one storyboard (loops unrolled);
    // further loop copies are dropped.
    std::uint64_t max_compiled_commands = 4ull * 1024 * 1024;
    // Commands that trigger firings may add, over the sprites that share one TriggerBudget (or
    // to one sprite resolved alone); further firings are dropped.
    std::uint64_t max_fired_commands = 4ull * 1024 * 1024;
};

} // namespace tarnwick::storyboard

namespace tarnwick::storyboard {

// What is left of the fired-command bound, shared by the sprites of one storyboard.
struct TriggerBudget {
    std::uint64_t remaining = Limits{}.max_fired_commands;
};

} // namespace tarnwick::storyboard
