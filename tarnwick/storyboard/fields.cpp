/*
 * Cuts storyboard lines into fields and turns single fields into numbers, layers, origins and loop
 * types. The parsers trim their field themselves, so they also take text that split_fields did not
 * cut. The number parsers take off the sign by hand and accept a field only when all of the rest
 * is readable; otherwise they return nothing. Case folding touches ASCII letters alone, so the
 * locale has no influence and other bytes pass unchanged.
 */
#include "tarnwick/storyboard/fields.hpp"

#include "tarnwick/text.hpp"

#include <charconv>
#include <cmath>
#include <limits>

namespace tarnwick::storyboard {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// True when the whole of `s` is one unsigned decimal number: digits with an optional fraction
// (either side of the point may be empty, not both) and an optional exponent.
bool is_decimal_number(std::string_view s) {
    std::size_t i = 0;
    std::size_t int_digits = 0, frac_digits = 0;
    while (i < s.size() && is_digit(s[i])) ++i, ++int_digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && is_digit(s[i])) ++i, ++frac_digits;
    }
    // Accepts "5." and ".5" but not a lone point or an empty text.
    if (int_digits + frac_digits == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        std::size_t exp_digits = 0;
        while (i < s.size() && is_digit(s[i])) ++i, ++exp_digits;
        // An exponent mark needs digits after it: "1e5" passes, "1e" and "1e+" do not.
        if (exp_digits == 0) return false;
    }
    return i == s.size();
}

// A valid number that does not fit an f32 either overflows or underflows; which one follows
// from the decimal magnitude: position of the first significant digit plus the exponent.
bool magnitude_is_large(std::string_view s) {
    // For example 2 for "420", and -3 for "0.0012", whose two zeros after the point put the first
    // significant digit in the third place.
    std::int64_t point_shift = 0; // power of ten of the first significant digit
    bool seen_significant = false;
    std::size_t i = 0;
    std::int64_t int_digits = 0;
    for (; i < s.size() && is_digit(s[i]); ++i) {
        // Leading zeros are not counted: "00420" has three digits that matter.
        if (s[i] != '0' || seen_significant) {
            seen_significant = true;
            ++int_digits;
        }
    }
    if (seen_significant) {
        point_shift = int_digits - 1;
    } else if (i < s.size() && s[i] == '.') {
        ++i;
        std::int64_t zeros = 0;
        while (i < s.size() && s[i] == '0') ++i, ++zeros;
        point_shift = -(zeros + 1);
    }
    while (i < s.size() && (is_digit(s[i]) || s[i] == '.')) ++i;
    std::int64_t exponent = 0;
    if (i < s.size()) {
        // Only an exponent can be left here, because is_decimal_number has already accepted the
        // text.
        ++i; // 'e'
        bool negative = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
        for (; i < s.size(); ++i) {
            // The exponent stops growing once it reaches a thousand million, so a very long run of
            // digits cannot overflow the 64-bit value.
            if (exponent < 1'000'000'000) exponent = exponent * 10 + (s[i] - '0');
        }
        if (negative) exponent = -exponent;
    }
    // Comparing with 0 is enough, since values that do not fit lie far from 1 on either side:
    // "0.001e45" gives -3 + 45 = 42 and is large, "1e-50" gives -50 and is small.
    return point_shift + exponent >= 0;
}

} // namespace

std::vector<std::string> split_fields(std::string_view text) {
    std::vector<std::string> fields;
    fields.reserve(10); // a command line's usual count
    std::string current;
    bool quoted = false;
    for (char c : text) {
        if (c == '"') {
            // A quote only switches the state, so after an unclosed one the remaining commas are
            // ordinary text and the rest of the line is a single field.
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            fields.emplace_back(trim(current));
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    // The last field has no comma after it and is added even when empty: "a," gives two fields, an
    // empty text gives one.
    fields.emplace_back(trim(current));
    return fields;
}

std::optional<float> parse_f32_field(std::string_view field) {
    std::string_view s = trim(field);
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        // from_chars does not accept a leading plus, so the sign is removed here and applied at
        // the end. A second sign then fails as a non-digit.
        s.remove_prefix(1);
    }
    // Nine characters cover the longest word, "infinity", without copying a huge field; the size
    // checks below keep longer texts from matching by their beginning.
    const std::string word = ascii_lower(s.substr(0, 9));
    if (s.size() <= 8 && (word == "inf" || word == "infinity")) {
        return negative ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
    }
    if (s.size() == 3 && word == "nan") {
        return negative ? -std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::quiet_NaN();
    }
    // from_chars alone would stop at the first character it cannot use and accept the part before
    // it, so the whole text is checked first.
    if (!is_decimal_number(s)) return std::nullopt;
    float value = 0;
    const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        // from_chars leaves value untouched when the number is out of range, so the result is
        // chosen here: infinity for too large, zero for too small.
        value = magnitude_is_large(s) ? std::numeric_limits<float>::infinity() : 0.0f;
    } else if (ec != std::errc() || ptr != s.data() + s.size()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

std::optional<std::int32_t> parse_i32_field(std::string_view field) {
    std::string_view s = trim(field);
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    if (s.empty()) return std::nullopt;
    std::int64_t value = 0;
    for (char c : s) {
        if (!is_digit(c)) return std::nullopt;
        value = value * 10 + (c - '0');
        // One more than the maximum is let through because "-2147483648" is valid; the check after
        // the sign is applied refuses the same digits without a minus. Testing at each digit also
        // keeps the 64-bit value from overflowing on long input.
        if (value > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) return std::nullopt;
    }
    if (negative) value = -value;
    if (value > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

std::optional<SpriteLayer> parse_layer(std::string_view field) {
    const std::string s = ascii_lower(trim(field));
    if (s == "background" || s == "0") return SpriteLayer::Background;
    if (s == "fail" || s == "1") return SpriteLayer::Fail;
    if (s == "pass" || s == "2") return SpriteLayer::Pass;
    if (s == "foreground" || s == "3") return SpriteLayer::Foreground;
    if (s == "overlay" || s == "4") return SpriteLayer::Overlay;
    return std::nullopt;
}

std::optional<StoryboardOrigin> parse_origin(std::string_view field) {
    using O = StoryboardOrigin;
    struct Name { std::string_view name; O origin; };
    static constexpr Name names[] = {
        {"topleft", O::TopLeft},           {"centre", O::Centre},
        {"center", O::Centre},             {"centreleft", O::CentreLeft},
        {"centerleft", O::CentreLeft},     {"topright", O::TopRight},
        {"bottomcentre", O::BottomCentre}, {"bottomcenter", O::BottomCentre},
        {"topcentre", O::TopCentre},       {"topcenter", O::TopCentre},
        {"custom", O::Custom},             {"centreright", O::CentreRight},
        {"centerright", O::CentreRight},   {"bottomleft", O::BottomLeft},
        {"bottomright", O::BottomRight},
    };
    // The digits follow the old numbering of origins, not the enumeration's.
    static constexpr O digits[] = {O::TopLeft,   O::Centre, O::CentreLeft,  O::TopRight,   O::BottomCentre,
                                   O::TopCentre, O::Custom, O::CentreRight, O::BottomLeft, O::BottomRight};
    const std::string s = ascii_lower(trim(field));
    // The table has ten entries, so any single digit is a valid index: "1" is Centre, "6" is
    // Custom. A longer number such as "10" matches no name and gives nothing.
    if (s.size() == 1 && is_digit(s[0])) return digits[s[0] - '0'];
    for (const auto& n : names) {
        if (s == n.name) return n.origin;
    }
    return std::nullopt;
}

// Never fails: an empty or unknown word means LoopForever.
LoopType parse_loop_type(std::string_view field) {
    return ascii_lower(trim(field)) == "looponce" ? LoopType::LoopOnce : LoopType::LoopForever;
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = lower(c);
    return out;
}

std::string ascii_upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = upper(c);
    return out;
}

bool equals_ignore_ascii_case(std::string_view a, std::string_view b) {
    // Equal lengths are also what makes b[i] valid in the loop.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

} // namespace tarnwick::storyboard
