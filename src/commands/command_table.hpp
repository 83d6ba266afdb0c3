#pragma once
// The page's 80 commands as data: each name with its argument keys and types in the order its
// body reads them, what it replies, and where its body runs. The dispatcher matches names
// against this table; the bodies attach separately (bodies.cpp), and a row whose body has not
// been written yet answers as an unknown name.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace lumo::commands {

enum class ArgType : std::uint8_t { boolean, f32, f64, u32, u64, text, u64_list, batch_add_list };

struct ArgSpec {
    std::string_view key;
    ArgType type = ArgType::boolean;
    // "or null": a missing key and a JSON null both mean no value.
    bool optional = false;
};

enum class ExecKind : std::uint8_t {
    sync,        // on the host's main thread, replied before invoke returns
    async,       // as a task of the run time
    async_pool,  // as a task that hands its slow work to the pool for blocking work
};

inline constexpr std::size_t max_args = 4;

struct CommandRow {
    std::string_view name;
    std::array<ArgSpec, max_args> arg_slots{};
    std::size_t arg_count = 0;
    std::string_view reply;
    ExecKind kind = ExecKind::sync;

    std::span<const ArgSpec> args() const { return {arg_slots.data(), arg_count}; }
    bool is_sync() const { return kind == ExecKind::sync; }
};

std::span<const CommandRow> command_table();

// The row named exactly (byte for byte, full length, same case); none for any other text.
const CommandRow* find_command(std::string_view name);

} // namespace lumo::commands
