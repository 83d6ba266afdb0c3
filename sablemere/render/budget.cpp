/*
 * Turns a decimal mebibyte setting into a byte budget. The two environment readers pass their
 * variable through the strict parser and then the conversion, so an unset, malformed or
 * overflowing value ends as the default.
 */
#include "sablemere/render/budget.hpp"

#include "platform/sys/utf8.hpp"

#include <cstdlib>

namespace sablemere::render {

namespace {
// From here on a mebibyte count would overflow 64 bits of bytes: it means "no limit".
constexpr std::uint64_t unlimited_from_mb = 1ull << 44;
} // namespace

std::optional<std::uint64_t> parse_budget_mb(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying, since unsigned arithmetic would wrap silently: after
        // 1844674407370955161 a digit of 5 still fits, while 6 is refused.
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

std::optional<std::uint64_t> budget_variable_mb(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || !lumo::utf8::is_valid(value)) return std::nullopt;
    return parse_budget_mb(value);
}

std::uint64_t budget_bytes(std::optional<std::uint64_t> mb, std::uint64_t default_bytes, bool zero_is_no_limit) {
    if (!mb) return default_bytes;
    if (*mb >= unlimited_from_mb || (*mb == 0 && zero_is_no_limit)) return no_budget_limit;
    // The count is below 2^44 here, so the shift cannot push bits out of 64.
    return *mb << 20;
}

std::uint64_t cpu_budget_from_env() {
    return budget_bytes(budget_variable_mb("SB_CACHE_MB"), default_cpu_budget, false);
}

std::uint64_t gpu_budget_from_env() {
    return budget_bytes(budget_variable_mb("SB_GPU_MB"), default_gpu_budget, true);
}

} // namespace sablemere::render
