#include "src/protocol/float_text.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <system_error>

namespace lumo::protocol {
namespace {

// Lays out the shortest digits of a finite value. `fixed_limit` is the number of integer digits
// up to which a value is written without an exponent; `small_limit` the same for leading zeros
// after the point.
template <class F>
void lay_out(std::string& out, F value, int fixed_limit, int small_limit) {
    if (value == F(0)) {
        out += std::signbit(value) ? "-0.0" : "0.0";
        return;
    }
    // The scientific form gives the shortest round-trip digits and the decimal exponent.
    char buf[64];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    if (ec != std::errc{}) return;
    std::string_view text(buf, static_cast<std::size_t>(end - buf));
    if (text.front() == '-') {
        out += '-';
        text.remove_prefix(1);
    }
    const auto e_at = text.find('e');
    std::string digits;
    for (char c : text.substr(0, e_at)) {
        if (c != '.') digits += c;
    }
    const int exponent = std::atoi(std::string(text.substr(e_at + 1)).c_str());
    const int length = static_cast<int>(digits.size());
    const int point = exponent + 1;  // digits before the decimal point
    const int k = point - length;    // value == digits * 10^k

    if (k >= 0 && point <= fixed_limit) {
        out += digits;
        out.append(static_cast<std::size_t>(k), '0');
        out += ".0";
    } else if (point > 0 && point <= fixed_limit) {
        out.append(digits, 0, static_cast<std::size_t>(point));
        out += '.';
        out.append(digits, static_cast<std::size_t>(point));
    } else if (point > small_limit && point <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-point), '0');
        out += digits;
    } else {
        out += digits[0];
        if (length > 1) {
            out += '.';
            out.append(digits, 1);
        }
        out += 'e';
        out += std::to_string(point - 1);
    }
}

} // namespace

void append_shortest(std::string& out, float value) { lay_out(out, value, 13, -6); }
void append_shortest(std::string& out, double value) { lay_out(out, value, 16, -5); }

} // namespace lumo::protocol
