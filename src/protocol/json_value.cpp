/*
 * Builds the wording by which a JSON value is named in an error message. A visitor picks the text
 * by the kind held: scalars show their value, while arrays and objects are named by kind alone, so
 * their contents never reach the message.
 */
#include "src/protocol/json_value.hpp"

#include <fmt/format.h>

#include <charconv>

namespace lumo::protocol {
namespace {

// Plain decimal digits, never an exponent, with ".0" on whole values.
std::string float_digits(double value) {
    // Room for the longest fixed form: the largest double has 309 whole digits, and the smallest
    // need well over 300 places after the point.
    char buf[512];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    std::string text = ec == std::errc{} ? std::string(buf, end) : fmt::format("{}", value);
    if (text.find('.') == std::string::npos) text += ".0";
    return text;
}

std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20 || c == 0x7f) {
                out += fmt::format("\\u{{{:x}}}", c);
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
    return out;
}

struct Describe {
    std::string operator()(std::monostate) const { return "null"; }
    std::string operator()(bool b) const { return fmt::format("boolean `{}`", b); }
    std::string operator()(std::uint64_t n) const { return fmt::format("integer `{}`", n); }
    std::string operator()(std::int64_t n) const { return fmt::format("integer `{}`", n); }
    std::string operator()(double d) const { return fmt::format("floating point `{}`", float_digits(d)); }
    std::string operator()(const std::string& s) const { return "string " + quoted(s); }
    std::string operator()(const JsonArray&) const { return "sequence"; }
    std::string operator()(const JsonObject&) const { return "map"; }
};

} // namespace

std::string describe(const JsonValue& value) { return std::visit(Describe{}, value.data); }

} // namespace lumo::protocol
