/*
 * Parses one line in a single forward pass and separates its tag from everything else. The scanner
 * looks at the first byte to choose the object or the array form, resolves the tag through the
 * caller's rules as soon as it is met, and reads the remaining entries into generic values by
 * recursive descent. Each step returns either its result or a fault with a byte offset, and the
 * first fault ends the reading. Only at the very end is that offset turned into a line and column.
 * All steps share one read position and one nesting depth.
 */
#include "src/protocol/tagged_line.hpp"

#include "src/protocol/utf8.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>
#include <system_error>

namespace lumo::protocol {
namespace {

constexpr std::string_view eof_value = "EOF while parsing a value";
constexpr std::string_view eof_list = "EOF while parsing a list";
constexpr std::string_view eof_object = "EOF while parsing an object";
constexpr std::string_view eof_string = "EOF while parsing a string";
constexpr std::string_view expected_colon = "expected `:`";
constexpr std::string_view expected_list_comma = "expected `,` or `]`";
constexpr std::string_view expected_object_comma = "expected `,` or `}`";
constexpr std::string_view expected_ident = "expected ident";
constexpr std::string_view expected_value = "expected value";
constexpr std::string_view invalid_escape = "invalid escape";
constexpr std::string_view invalid_number = "invalid number";
constexpr std::string_view number_out_of_range = "number out of range";
constexpr std::string_view invalid_code_point = "invalid unicode code point";
constexpr std::string_view control_character =
    "control character (\\u0000-\\u001F) found while parsing a string";
constexpr std::string_view key_not_string = "key must be a string";
constexpr std::string_view lone_surrogate = "lone leading surrogate in hex escape";
constexpr std::string_view trailing_comma = "trailing comma";
constexpr std::string_view trailing_characters = "trailing characters";
constexpr std::string_view hex_escape_end = "unexpected end of hex escape";
constexpr std::string_view recursion_limit = "recursion limit exceeded";

// A failure and the byte offset whose line and column it reports.
struct Fault {
    // The offset is a count of bytes from the start of the text, so it marks the end of what the
    // message covers; line and column are worked out later, once, by position_text.
    std::string message;
    std::size_t at;
};
template <class T>
using Scan = std::expected<T, Fault>;
using Fail = std::unexpected<Fault>;

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Gives -1 for a byte that is no hex digit, which callers must test before using the result as a
// number.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Appends a code point as UTF-8, in one to four bytes. Callers must not pass a surrogate, since it
// would be encoded as three bytes that are not well-formed UTF-8. For example 0x1f600 takes the
// last branch and gives f0 9f 98 80.
void push_code_point(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xc0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xe0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    }
}

// One pass over the text. `at_` is the next byte to read; errors report either the position
// after what was consumed (`error`) or after the byte looked at (`peek_error`).
class Scanner {
public:
    // Text and rules are both held without copying, so they must outlive the scanner.
    Scanner(std::string_view text, const TagRules& rules) : text_(text), rules_(rules) {}

    Scan<TaggedLine> line() {
        auto tagged = top_level();
        if (!tagged) return tagged;
        // Blanks may follow the value, but any other byte makes the whole line fail, even though
        // its tag and body were read well.
        if (blank_then_peek()) return Fail(peek_error(trailing_characters));
        return tagged;
    }

    std::string position_text(std::size_t at) const {
        const std::string_view before = text_.substr(0, at);
        const auto newline = before.rfind('\n');
        const std::size_t line_start = newline == std::string_view::npos ? 0 : newline + 1;
        const auto line = 1 + std::count(before.begin(), before.begin() + line_start, '\n');
        return fmt::format(" at line {} column {}", line, at - line_start);
    }

private:
    Fault error(std::string_view message) const { return {std::string(message), at_}; }
    // Counts the byte at the read position as if it had been read, so the column names the
    // offending byte itself. In {"a" 1} the missing colon is noticed at offset 5 and reported as
    // column 6. At the end of the text there is no such byte, hence the cap.
    Fault peek_error(std::string_view message) const {
        return {std::string(message), std::min(text_.size(), at_ + 1)};
    }

    // Skips blanks and returns the next byte without consuming it.
    std::optional<char> blank_then_peek() {
        while (at_ < text_.size() && is_blank(text_[at_])) ++at_;
        if (at_ == text_.size()) return std::nullopt;
        return text_[at_];
    }
    std::optional<char> peek() const {
        if (at_ == text_.size()) return std::nullopt;
        return text_[at_];
    }
    std::optional<char> next() {
        if (at_ == text_.size()) return std::nullopt;
        return text_[at_++];
    }

    Scan<TaggedLine> top_level() {
        const auto c = blank_then_peek();
        if (!c) return Fail(peek_error(eof_value));
        if (*c == '{' || *c == '[') {
            // Entered before the bracket is consumed, so that a nesting fault points at the
            // bracket.
            if (auto deeper = enter(); !deeper) return Fail(deeper.error());
            ++at_;
            auto tagged = *c == '{' ? tagged_object() : tagged_array();
            --depth_;
            return tagged;
        }
        // Any other value is read in full and then refused as a whole.
        auto value = value_here();
        if (!value) return Fail(value.error());
        // Arrays and objects were taken above, so only scalars are described here. A malformed
        // scalar gives its own syntax error first, and the type error is placed after the value's
        // last byte.
        return Fail(error(fmt::format("invalid type: {}, expected {}", describe(*value), rules_.expecting)));
    }

    Scan<TaggedLine> tagged_object() {
        // Holds the variant index once the tag has been met, which serves both to catch a second
        // tag and to notice a missing one. The index may be 0, so presence is tested and not the
        // number.
        std::optional<std::size_t> tag;
        JsonObject rest;
        bool first = true;
        for (;;) {
            auto key = object_key(first);
            if (!key) return Fail(key.error());
            if (!*key) break;
            if (**key == rules_.key) {
                if (tag) {
                    // Moves past blanks so that the reported position is just before the next
                    // token. The repeat is refused on its key alone, before a colon or value is
                    // looked for.
                    blank_then_peek();
                    return Fail(error(fmt::format("duplicate field `{}`", rules_.key)));
                }
                if (auto colon = object_colon(); !colon) return Fail(colon.error());
                auto variant = tag_value();
                if (!variant) return Fail(variant.error());
                tag = *variant;
            } else {
                if (auto colon = object_colon(); !colon) return Fail(colon.error());
                auto value = value_here();
                if (!value) return Fail(value.error());
                // Repeated keys other than the tag are all kept, in order; judging them is left to
                // whoever reads the body.
                rest.push_back({std::move(**key), std::move(*value)});
            }
        }
        ++at_;  // the closing brace, seen by object_key
        // Known only after the whole object has been read, so a syntax error in any entry is
        // reported in preference to a missing tag.
        if (!tag) return Fail(error(fmt::format("missing field `{}`", rules_.key)));
        return TaggedLine{*tag, JsonValue{std::move(rest)}};
    }

    Scan<TaggedLine> tagged_array() {
        const auto c = blank_then_peek();
        if (!c) return Fail(peek_error(eof_list));
        // An empty array has no first element to act as the tag, so it is reported like an object
        // without one.
        if (*c == ']') {
            ++at_;
            return Fail(error(fmt::format("missing field `{}`", rules_.key)));
        }
        auto variant = tag_value();
        if (!variant) return Fail(variant.error());
        JsonArray rest;
        // The tag counts as the first element, so a comma must come before anything that follows.
        // An array holding only the tag, such as ["x"], gives an empty body.
        if (auto items = array_items(rest, false); !items) return Fail(items.error());
        ++at_;  // the closing bracket
        return TaggedLine{*variant, JsonValue{std::move(rest)}};
    }

    // The tag's value: a string naming a variant.
    Scan<std::size_t> tag_value() {
        const auto c = blank_then_peek();
        if (!c) return Fail(peek_error(eof_value));
        if (*c == '"') {
            ++at_;
            auto name = string_here();
            if (!name) return Fail(name.error());
            auto variant = rules_.variant_of(*name);
            // The name has been consumed by now, so an unknown variant is reported at the position
            // after its closing quote.
            if (!variant) return Fail(error(variant.error().root()));
            return *variant;
        }
        // Containers are refused at their opening bracket without being read, so faults inside
        // them do not show. Scalars, below, are read in full because the message quotes their
        // value.
        if (*c == '{' || *c == '[') {
            return Fail(error(fmt::format("invalid type: {}, expected variant identifier",
                                          *c == '{' ? "map" : "sequence")));
        }
        auto value = value_here();
        if (!value) return Fail(value.error());
        return Fail(error(fmt::format("invalid type: {}, expected variant identifier", describe(*value))));
    }

    // Called once for each opening bracket and paired with a decrement by the caller. It bounds
    // the recursion, and so the stack a hostile or broken line can use: with 127 levels open, the
    // next bracket is refused.
    Scan<void> enter() {
        if (depth_ == max_nesting) return Fail(peek_error(recursion_limit));
        ++depth_;
        return {};
    }

    // Reads one value of any kind, chosen by its first byte, and leaves the read position just
    // after it. Containers call back into this method through array_items and object_members, with
    // enter guarding the depth.
    Scan<JsonValue> value_here() {
        const auto c = blank_then_peek();
        if (!c) return Fail(peek_error(eof_value));
        switch (*c) {
        case 'n':
            ++at_;
            if (auto r = ident("ull"); !r) return Fail(r.error());
            return JsonValue{};
        case 't':
            ++at_;
            if (auto r = ident("rue"); !r) return Fail(r.error());
            return JsonValue{true};
        case 'f':
            ++at_;
            if (auto r = ident("alse"); !r) return Fail(r.error());
            return JsonValue{false};
        case '"': {
            ++at_;
            auto s = string_here();
            if (!s) return Fail(s.error());
            return JsonValue{std::move(*s)};
        }
        case '[': {
            if (auto deeper = enter(); !deeper) return Fail(deeper.error());
            ++at_;
            JsonArray items;
            auto r = array_items(items, true);
            // Lowered before the result is checked, so the depth stays balanced on both outcomes.
            // The closing bracket is consumed only on success, since on failure the position may
            // be anywhere.
            --depth_;
            if (!r) return Fail(r.error());
            ++at_;
            return JsonValue{std::move(items)};
        }
        case '{': {
            if (auto deeper = enter(); !deeper) return Fail(deeper.error());
            ++at_;
            JsonObject members;
            auto r = object_members(members);
            --depth_;
            if (!r) return Fail(r.error());
            ++at_;
            return JsonValue{std::move(members)};
        }
        default:
            if (*c == '-' || is_digit(*c)) return number_here();
            return Fail(peek_error(expected_value));
        }
    }

    // Matches what is left of a literal after its first letter. A wrong byte is consumed before
    // the fault is made, so the position includes it: nulx fails at column 4. What follows the
    // literal is checked by the caller's next step.
    Scan<void> ident(std::string_view rest) {
        for (char expected : rest) {
            const auto c = next();
            if (!c) return Fail(error(eof_value));
            if (*c != expected) return Fail(error(expected_ident));
        }
        return {};
    }

    // Reads elements up to the closing bracket, which is left for the caller.
    Scan<void> array_items(JsonArray& items, bool first) {
        for (;;) {
            auto c = blank_then_peek();
            if (!c) return Fail(peek_error(eof_list));
            if (*c == ']') return {};
            // A comma is accepted only between elements. For a leading one this branch is skipped
            // and value_here refuses it as no value.
            if (*c == ',' && !first) {
                ++at_;
                c = blank_then_peek();
                if (!c) return Fail(peek_error(eof_value));
                // Checked here because after a comma the closing bracket would otherwise be
                // reported only as a missing value.
                if (*c == ']') return Fail(peek_error(trailing_comma));
            } else if (!first) {
                return Fail(peek_error(expected_list_comma));
            }
            first = false;
            auto value = value_here();
            if (!value) return Fail(value.error());
            items.push_back(std::move(*value));
        }
    }

    // The next key of an object, or none at its closing brace (left for the caller).
    Scan<std::optional<std::string>> object_key(bool& first) {
        // The outcome has three forms: a fault, an empty optional at the closing brace, or a key.
        // The caller starts with first set to true, and it is cleared here once a key is expected,
        // so later calls demand a comma.
        auto c = blank_then_peek();
        if (!c) return Fail(peek_error(eof_object));
        if (*c == '}') return std::nullopt;
        if (*c == ',' && !first) {
            ++at_;
            c = blank_then_peek();
        } else if (!first) {
            return Fail(peek_error(expected_object_comma));
        }
        first = false;
        // Empty only when the text ends right after a comma, since the end of the text at the
        // start of the call was dealt with above.
        if (!c) return Fail(peek_error(eof_value));
        if (*c == '}') return Fail(peek_error(trailing_comma));
        if (*c != '"') return Fail(peek_error(key_not_string));
        ++at_;
        auto key = string_here();
        if (!key) return Fail(key.error());
        return std::optional<std::string>(std::move(*key));
    }

    Scan<void> object_colon() {
        const auto c = blank_then_peek();
        if (!c) return Fail(peek_error(eof_object));
        if (*c != ':') return Fail(peek_error(expected_colon));
        ++at_;
        return {};
    }

    Scan<void> object_members(JsonObject& members) {
        bool first = true;
        for (;;) {
            auto key = object_key(first);
            if (!key) return Fail(key.error());
            if (!*key) return {};
            if (auto colon = object_colon(); !colon) return Fail(colon.error());
            auto value = value_here();
            if (!value) return Fail(value.error());
            members.push_back({std::move(**key), std::move(*value)});
        }
    }

    // After the opening quote; consumes the closing one.
    Scan<std::string> string_here() {
        std::string out;
        bool beyond_ascii = false;
        for (;;) {
            // Plain runs are taken whole; only quotes, escapes and control characters stop them.
            const std::size_t run_start = at_;
            std::size_t i = at_;
            for (; i < text_.size(); ++i) {
                // The comparison needs an unsigned byte: with a signed char, bytes from 0x80 up
                // would be negative and pass for control characters.
                const auto c = static_cast<unsigned char>(text_[i]);
                if (c == '"' || c == '\\' || c < 0x20) break;
                beyond_ascii = beyond_ascii || c >= 0x80;
            }
            at_ = i;
            out.append(text_, run_start, at_ - run_start);
            // Takes the byte that stopped the run: a quote ends the string, a backslash starts an
            // escape, and what remains is a raw control character, which JSON forbids inside
            // strings.
            const auto c = next();
            if (!c) return Fail(error(eof_string));
            if (*c == '"') break;
            if (*c != '\\') return Fail(error(control_character));
            if (auto r = escape(out); !r) return Fail(r.error());
        }
        // Escapes always make well-formed text, so only raw bytes beyond ASCII need a look.
        if (beyond_ascii && !is_valid_utf8(out)) return Fail(error(invalid_code_point));
        return out;
    }

    Scan<void> escape(std::string& out) {
        const auto c = next();
        if (!c) return Fail(error(eof_string));
        switch (*c) {
        case '"': out += '"'; return {};
        case '\\': out += '\\'; return {};
        case '/': out += '/'; return {};
        case 'b': out += '\b'; return {};
        case 'f': out += '\f'; return {};
        case 'n': out += '\n'; return {};
        case 'r': out += '\r'; return {};
        case 't': out += '\t'; return {};
        case 'u': return unicode_escape(out);
        default: return Fail(error(invalid_escape));
        }
    }

    Scan<std::uint32_t> hex4() {
        // The read position never passes the end, so the subtraction cannot wrap. With too few
        // bytes left it jumps to the end, where the fault is reported.
        if (text_.size() - at_ < 4) {
            at_ = text_.size();
            return Fail(error(eof_string));
        }
        std::uint32_t n = 0;
        bool ok = true;
        for (int i = 0; i < 4; ++i) {
            const int d = hex_digit(text_[at_ + static_cast<std::size_t>(i)]);
            ok = ok && d >= 0;
            // A bad digit counts as 0 so that -1 is not turned into a huge unsigned number; the
            // sum is thrown away in that case. All four bytes are consumed before the fault is
            // raised.
            n = n * 16 + static_cast<std::uint32_t>(std::max(d, 0));
        }
        at_ += 4;
        if (!ok) return Fail(error(invalid_escape));
        return n;
    }

    // Characters beyond the basic plane come as a pair of escaped UTF-16 surrogates.
    Scan<void> unicode_escape(std::string& out) {
        auto n = hex4();
        if (!n) return Fail(n.error());
        if (*n >= 0xdc00 && *n <= 0xdfff) return Fail(error(lone_surrogate));
        // Outside the surrogate range one escape is a whole character, and it is written at once.
        // From here on the value is a leading surrogate that needs its partner.
        if (*n < 0xd800 || *n > 0xdbff) {
            push_code_point(out, *n);
            return {};
        }
        for (char expected : {'\\', 'u'}) {
            const auto c = peek();
            if (!c) return Fail(error(eof_string));
            ++at_;
            if (*c != expected) return Fail(error(hex_escape_end));
        }
        auto low = hex4();
        if (!low) return Fail(low.error());
        if (*low < 0xdc00 || *low > 0xdfff) return Fail(error(lone_surrogate));
        push_code_point(out, (((*n - 0xd800) << 10) | (*low - 0xdc00)) + 0x10000);
        return {};
    }

    // An integer literal without sign is unsigned, a negative one signed; a fraction, an
    // exponent, or an integer too wide for 64 bits makes a float.
    Scan<JsonValue> number_here() {
        const std::size_t start = at_;
        const bool negative = text_[at_] == '-';
        if (negative) ++at_;
        const auto first = next();
        if (!first) return Fail(error(eof_value));
        if (*first == '0') {
            // A leading zero must stand alone before a fraction or exponent, so 0.5 is read but 05
            // is refused.
            if (const auto c = peek(); c && is_digit(*c)) return Fail(peek_error(invalid_number));
        } else if (is_digit(*first)) {
            while (peek() && is_digit(*peek())) ++at_;
        } else {
            return Fail(error(invalid_number));
        }
        bool is_float = false;
        // An empty optional compares unequal to any character, so the end of the text needs no
        // separate test here.
        if (peek() == '.') {
            ++at_;
            is_float = true;
            if (!peek()) return Fail(peek_error(eof_value));
            if (!is_digit(*peek())) return Fail(peek_error(invalid_number));
            while (peek() && is_digit(*peek())) ++at_;
        }
        if (peek() == 'e' || peek() == 'E') {
            ++at_;
            is_float = true;
            if (peek() == '+' || peek() == '-') ++at_;
            const auto c = next();
            if (!c) return Fail(error(eof_value));
            if (!is_digit(*c)) return Fail(error(invalid_number));
            while (peek() && is_digit(*peek())) ++at_;
        }
        const std::string_view literal = text_.substr(start, at_ - start);
        const char* begin = literal.data();
        const char* end = literal.data() + literal.size();
        if (!is_float) {
            if (negative) {
                std::int64_t n = 0;
                // Fails only when the digits do not fit in 64 bits, because the syntax was checked
                // above. The literal then falls through to the float reading:
                // 18446744073709551616, one past the unsigned maximum, becomes a double.
                if (std::from_chars(begin, end, n).ec == std::errc{}) return JsonValue{n};
            } else {
                std::uint64_t n = 0;
                if (std::from_chars(begin, end, n).ec == std::errc{}) return JsonValue{n};
            }
        }
        double d = 0;
        const auto [ptr, ec] = std::from_chars(begin, end, d);
        // The same code is given for values too large and too small, and d is left untouched, so
        // the literal itself must tell which it was. Too large is an error; too small becomes zero
        // and keeps its sign.
        if (ec == std::errc::result_out_of_range) {
            if (magnitude_above_one(literal)) return Fail(error(number_out_of_range));
            d = negative ? -0.0 : 0.0;
        }
        return JsonValue{d};
    }

    // Whether a literal too far from 1 for a double lies above it rather than below.
    static bool magnitude_above_one(std::string_view literal) {
        // Works on the text alone, by finding the power of ten of the first nonzero digit and
        // adding the exponent. 1e400 has place 1 and gives 401, so it lies above; 0.001e-400 has
        // place -2 and gives -402, so it lies below. It relies on number_here having checked the
        // syntax, which ensures digits after the e.
        if (literal.front() == '-') literal.remove_prefix(1);
        const auto e = literal.find_first_of("eE");
        const std::string_view mantissa = literal.substr(0, e);
        const auto point = mantissa.find('.');
        const std::string_view whole = mantissa.substr(0, point);
        // The mantissa lies in [10^(place-1), 10^place).
        long long place = 0;
        if (const auto lead = whole.find_first_not_of('0'); lead != std::string_view::npos) {
            place = static_cast<long long>(whole.size() - lead);
        } else if (point != std::string_view::npos) {
            const auto lead_fraction = mantissa.substr(point + 1).find_first_not_of('0');
            if (lead_fraction != std::string_view::npos) place = -static_cast<long long>(lead_fraction);
        }
        long long exponent = 0;
        if (e != std::string_view::npos) {
            std::string_view digits = literal.substr(e + 1);
            const bool minus = digits.front() == '-';
            if (digits.front() == '+' || minus) digits.remove_prefix(1);
            // Capped at each step so that a very long exponent cannot overflow; the cap is still
            // far beyond a double's range, so the sign of the sum holds.
            for (char c : digits) exponent = std::min(exponent * 10 + (c - '0'), 1'000'000'000LL);
            if (minus) exponent = -exponent;
        }
        return place + exponent > 0;
    }

    std::string_view text_;
    const TagRules& rules_;
    std::size_t at_ = 0;
    int depth_ = 0;
};

} // namespace

// The scanner is asked for the position after the failure, using the offset stored in the fault,
// because only here is the message put together with its line and column.
Result<TaggedLine> read_tagged_line(std::string_view text, const TagRules& rules) {
    Scanner scanner(text, rules);
    auto line = scanner.line();
    if (!line) return fail(line.error().message + scanner.position_text(line.error().at));
    return std::move(*line);
}

} // namespace lumo::protocol
