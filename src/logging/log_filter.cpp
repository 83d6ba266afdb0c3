/*
 * Decides whether a record is logged by comparing its level with a single threshold. passes takes
 * the environment's threshold when one is given, even Off, and asks target_threshold only without
 * one, so the two are never combined. target_threshold tries the prefix tables in turn and falls
 * back to Warn. No state is kept between calls.
 */
#include "src/logging/log_filter.hpp"

#include <array>

namespace lumo::logging {
namespace {

constexpr std::array<std::string_view, 1> gpu_prefixes = {"gpu"};
constexpr std::array<std::string_view, 5> info_prefixes = {"lumo", "quillon", "sablemere", "tarnwick", "dornlet"};

// Folds only `a`, so `b` must already be lower case: "WARN" against "warn" is true, the other way
// round false.
bool ascii_iequal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char c = a[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != b[i]) return false;
    }
    return true;
}

template <std::size_t N>
bool matches_any(std::string_view target, const std::array<std::string_view, N>& prefixes) {
    for (const auto prefix : prefixes) {
        if (matches_prefix(target, prefix)) return true;
    }
    return false;
}

} // namespace

std::optional<Threshold> parse_threshold(std::string_view text) {
    constexpr std::array<std::pair<std::string_view, Threshold>, 6> names = {{
        {"off", Threshold::Off},
        {"error", Threshold::Error},
        {"warn", Threshold::Warn},
        {"info", Threshold::Info},
        {"debug", Threshold::Debug},
        {"trace", Threshold::Trace},
    }};
    for (const auto& [name, threshold] : names) {
        if (ascii_iequal(text, name)) return threshold;
    }
    return std::nullopt;
}

bool matches_prefix(std::string_view target, std::string_view prefix) {
    // The size test comes first: when both are equal, target[prefix.size()] would lie past the
    // end.
    return target.starts_with(prefix) && (target.size() == prefix.size() || target[prefix.size()] == ':');
}

Threshold target_threshold(std::string_view target) {
    if (matches_any(target, gpu_prefixes)) return Threshold::Error;
    if (matches_any(target, info_prefixes)) return Threshold::Info;
    return Threshold::Warn;
}

bool passes(log::Level level, std::string_view target, std::optional<Threshold> environment) {
    const Threshold threshold = environment ? *environment : target_threshold(target);
    // Relies on log::Level numbering its levels in the same order as Threshold.
    return static_cast<int>(level) <= static_cast<int>(threshold);
}

} // namespace lumo::logging
