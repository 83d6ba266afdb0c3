/*
 * Cuts .osu text into lines and fields and turns fields into numbers or flags. Lines and pieces
 * are views into the caller's text, which must outlive them. Only LineCursor keeps state between
 * calls; the splitters leave their pieces untrimmed. The integer parsers refuse surrounding
 * spaces, so the read functions trim first and then turn a failed parse into 0.
 */
#include "tarnwick/osu_text.hpp"

#include "platform/sys/num.hpp"
#include "tarnwick/text.hpp"

#include <limits>

namespace tarnwick {
namespace {

template <class I>
std::optional<I> parse_integer(std::string_view text) {
    bool negative = false;
    // For an unsigned type a minus is not taken as a sign, so it reaches the digit loop and is
    // refused there.
    if (!text.empty() && (text[0] == '+' || (std::numeric_limits<I>::is_signed && text[0] == '-'))) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    // Accumulate toward the sign so that the most negative value reads without overflow.
    I value = 0;
    // No more digits than digits10 can leave the range: they are read without its checks.
    if (text.size() <= static_cast<std::size_t>(std::numeric_limits<I>::digits10)) {
        for (const char c : text) {
            if (c < '0' || c > '9') return std::nullopt;
            const I digit = static_cast<I>(c - '0');
            value = static_cast<I>(negative ? value * 10 - digit : value * 10 + digit);
        }
        return value;
    }
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const I digit = static_cast<I>(c - '0');
        if (negative) {
            // Division truncates toward zero, which makes the bound exact: for int32 at
            // -214748364, digit 8 gives the bound -214748364 and passes, while digit 9 gives
            // -214748363 and is refused.
            if (value < (std::numeric_limits<I>::min() + digit) / 10) return std::nullopt;
            value = static_cast<I>(value * 10 - digit);
        } else {
            if (value > (std::numeric_limits<I>::max() - digit) / 10) return std::nullopt;
            value = static_cast<I>(value * 10 + digit);
        }
    }
    return value;
}

// An optional sign and at most as many digits as F holds exactly, read to the value lumo's
// parser gives them (the sign applied by multiplication, so "-0" is -0); nothing otherwise.
template <class F>
std::optional<F> parse_short_whole(std::string_view text) {
    F sign = 1;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        if (text[0] == '-') sign = -1;
        text.remove_prefix(1);
    }
    // Within digits10 digits (15 for double, 6 for float) the sum fits in 64 bits and converts to
    // F without rounding.
    if (text.empty() || text.size() > static_cast<std::size_t>(std::numeric_limits<F>::digits10)) return std::nullopt;
    std::uint64_t whole = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        whole = whole * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return sign * static_cast<F>(whole);
}

} // namespace

bool LineCursor::next(std::string_view& line) {
    while (!done_) {
        const auto end = rest_.find('\n');
        std::string_view raw = rest_.substr(0, end);
        // Text that ends in a line feed leaves one empty last piece, which the check below skips;
        // `line` then keeps its old value.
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
    // Fields are a few bytes long: a plain scan beats a library search per field.
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != separator) continue;
        out.push_back(text.substr(start, i - start));
        start = i + 1;
    }
    // The last piece is added even when empty: "a,,b," gives "a", "", "b" and "", and an empty
    // text gives one empty piece.
    out.push_back(text.substr(start));
}

std::size_t split_first(std::string_view text, char separator, std::span<std::string_view> out) {
    std::size_t count = 0;
    std::size_t start = 0;
    // A full `out` ends the scan and drops the remaining text: with two places "a,b,c" gives "a"
    // and "b", not "b,c".
    while (count < out.size()) {
        const auto at = text.find(separator, start);
        if (at == std::string_view::npos) {
            out[count++] = text.substr(start);
            break;
        }
        out[count++] = text.substr(start, at - start);
        start = at + 1;
    }
    return count;
}

std::optional<std::int32_t> parse_i32(std::string_view text) { return parse_integer<std::int32_t>(text); }
std::optional<std::int64_t> parse_i64(std::string_view text) { return parse_integer<std::int64_t>(text); }
std::optional<std::uint32_t> parse_u32(std::string_view text) { return parse_integer<std::uint32_t>(text); }

std::optional<double> parse_f64(std::string_view text) {
    // No value here only means the text is not a short whole number; fractions, exponents and
    // longer digit runs go on to the library parser.
    if (const auto whole = parse_short_whole<double>(text)) return whole;
    return lumo::parse_f64(text);
}

std::optional<float> parse_f32(std::string_view text) {
    if (const auto whole = parse_short_whole<float>(text)) return whole;
    return lumo::parse_f32(text);
}

// The integer readings do not round: "12.5" and out-of-range numbers give 0, which the caller
// cannot tell from a written 0.
std::int32_t read_int(std::string_view text) { return parse_i32(trim_value(text)).value_or(0); }
std::int64_t read_i64(std::string_view text) { return parse_i64(trim_value(text)).value_or(0); }
double read_float(std::string_view text) { return parse_f64(trim_value(text)).value_or(0.0); }
float read_f32(std::string_view text) { return parse_f32(trim_value(text)).value_or(0.0f); }

std::optional<bool> read_tristate(std::string_view text) {
    text = trim_value(text);
    if (text == "true" || text == "1") return true;
    if (text == "false" || text == "0") return false;
    return std::nullopt;
}

} // namespace tarnwick
