#pragma once
// Memory budgets set through environment variables in mebibytes (SB_CACHE_MB for decoded
// images, SB_GPU_MB for textures). Both read their value by the same rules; they differ only in
// their default and in what 0 means.

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace sablemere::render {

inline constexpr std::uint64_t no_budget_limit = std::numeric_limits<std::uint64_t>::max();
inline constexpr std::uint64_t default_cpu_budget = 384ull << 20;
inline constexpr std::uint64_t default_gpu_budget = 512ull << 20;

// An unsigned decimal integer: an optional leading "+", at least one digit, nothing else, no
// overflow of 64 bits. None otherwise.
std::optional<std::uint64_t> parse_budget_mb(std::string_view text);

// The variable's mebibytes; none when it is unset, not valid UTF-8 or not such an integer.
std::optional<std::uint64_t> budget_variable_mb(const char* name);

// Bytes of a budget: the default without a value, no limit from 2^44 MiB on (and at 0 when
// zero_is_no_limit), else the value times 2^20.
std::uint64_t budget_bytes(std::optional<std::uint64_t> mb, std::uint64_t default_bytes, bool zero_is_no_limit);

// The texture store's CPU budget from SB_CACHE_MB: 384 MiB by default, 0 a real zero budget.
std::uint64_t cpu_budget_from_env();

// The sprite renderer's GPU budget from SB_GPU_MB: 512 MiB by default, 0 no limit.
std::uint64_t gpu_budget_from_env();

} // namespace sablemere::render
