#include "quillon/hud/number_text.hpp"

#include "platform/sys/num.hpp"

#include <cmath>
#include <fmt/format.h>

namespace quillon::hud {

namespace {

constexpr double floor_tolerance = 1e-9;

// "d.dd" of a count of hundredths; a negative count keeps its sign in front.
std::string hundredths_text(std::int64_t n) {
    const bool negative = n < 0;
    // The magnitude as unsigned, so that the most negative value has one too.
    const std::uint64_t m = negative ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
    return fmt::format("{}{}.{:02}", negative ? "-" : "", m / 100, m % 100);
}

} // namespace

std::int64_t displayed_integer(double v) { return lumo::saturating_cast<std::int64_t>(std::round(v)); }

std::string zero_padded(std::int64_t v, int digits) {
    std::string text = std::to_string(v);
    const bool negative = v < 0;
    const std::size_t len = text.size() - (negative ? 1 : 0);
    if (digits > 0 && len < static_cast<std::size_t>(digits))
        text.insert(negative ? 1 : 0, static_cast<std::size_t>(digits) - len, '0');
    return text;
}

std::int64_t floored_accuracy_hundredths(double fraction) {
    return lumo::saturating_cast<std::int64_t>(std::floor(fraction * 10000.0 + floor_tolerance));
}

std::string floored_accuracy_text(double fraction) { return hundredths_text(floored_accuracy_hundredths(fraction)); }

AccuracyParts accuracy_parts(double percent) {
    const std::int64_t n = displayed_integer(percent * 100.0);
    const std::string text = hundredths_text(n);
    const auto dot = text.find('.');
    return {text.substr(0, dot), text.substr(dot)};
}

} // namespace quillon::hud
