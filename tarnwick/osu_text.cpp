#include "tarnwick/osu_text.hpp"

#include "platform/sys/num.hpp"
#include "tarnwick/text.hpp"

#include <limits>

namespace tarnwick {
namespace {

template <class I>
std::optional<I> parse_integer(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || (std::numeric_limits<I>::is_signed && text[0] == '-'))) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    // Accumulate toward the sign so that the most negative value reads without overflow.
    I value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const I digit = static_cast<I>(c - '0');
        if (negative) {
            if (value < (std::numeric_limits<I>::min() + digit) / 10) return std::nullopt;
            value = static_cast<I>(value * 10 - digit);
        } else {
            if (value > (std::numeric_limits<I>::max() - digit) / 10) return std::nullopt;
            value = static_cast<I>(value * 10 + digit);
        }
    }
    return value;
}

bool is_visible_ascii(char c) { return c > ' ' && c < 0x7F; }

} // namespace

std::string_view trim_value(std::string_view text) {
    // A code point of several bytes never ends in an ASCII byte, so visible ASCII at both ends
    // means there is nothing to trim.
    if (!text.empty() && is_visible_ascii(text.front()) && is_visible_ascii(text.back())) return text;
    return trim(text);
}

bool LineCursor::next(std::string_view& line) {
    while (!done_) {
        const auto end = rest_.find('\n');
        std::string_view raw = rest_.substr(0, end);
        if (end == std::string_view::npos) {
            done_ = true;
            rest_ = {};
        } else {
            rest_.remove_prefix(end + 1);
        }
        raw = trim_value(raw);
        if (!raw.empty()) {
            line = raw;
            return true;
        }
    }
    return false;
}

void split(std::string_view text, char separator, std::vector<std::string_view>& out) {
    out.clear();
    std::size_t start = 0;
    while (true) {
        const auto at = text.find(separator, start);
        if (at == std::string_view::npos) {
            out.push_back(text.substr(start));
            return;
        }
        out.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

std::optional<std::int32_t> parse_i32(std::string_view text) { return parse_integer<std::int32_t>(text); }
std::optional<std::int64_t> parse_i64(std::string_view text) { return parse_integer<std::int64_t>(text); }
std::optional<std::uint32_t> parse_u32(std::string_view text) { return parse_integer<std::uint32_t>(text); }

std::int32_t read_int(std::string_view text) { return parse_i32(trim_value(text)).value_or(0); }
std::int64_t read_i64(std::string_view text) { return parse_i64(trim_value(text)).value_or(0); }
double read_float(std::string_view text) { return lumo::parse_f64(trim_value(text)).value_or(0.0); }
float read_f32(std::string_view text) { return lumo::parse_f32(trim_value(text)).value_or(0.0f); }

std::optional<bool> read_tristate(std::string_view text) {
    text = trim_value(text);
    if (text == "true" || text == "1") return true;
    if (text == "false" || text == "0") return false;
    return std::nullopt;
}

} // namespace tarnwick
