#pragma once
// The lexical rules shared by the readers of .osu text: lines, fields and the lenient value
// readings (a value that does not read takes a default, never an error).

#include "tarnwick/text.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace tarnwick {

// Walks the text line by line (cut at line feeds), each line trimmed of white space at both
// ends; empty lines are skipped.
class LineCursor {
public:
    explicit LineCursor(std::string_view text) : rest_(text) {}
    bool next(std::string_view& line);
    // The text after the last line given.
    std::string_view rest() const { return rest_; }

private:
    std::string_view rest_;
    bool done_ = false;
};

// Unicode trimming with a fast path for the usual case of text that ends in visible ASCII. A code
// point of several bytes never ends in an ASCII byte, so visible ASCII at both ends means there is
// nothing to trim. Inline, as it runs for every field.
inline std::string_view trim_value(std::string_view text) {
    const auto visible = [](char c) { return c > ' ' && c < 0x7F; };
    if (!text.empty() && visible(text.front()) && visible(text.back())) return text;
    // ASCII spaces at the ends (a line's "\r" above all) are spaces to the full trim as well:
    // taken off first, they leave the fast path to most of the rest.
    const auto ascii_space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (!text.empty() && ascii_space(text.back())) text.remove_suffix(1);
    while (!text.empty() && ascii_space(text.front())) text.remove_prefix(1);
    if (text.empty() || (visible(text.front()) && visible(text.back()))) return text;
    return trim(text);
}

// Cuts `text` at every `separator` into `out` (cleared first); the pieces are not trimmed.
void split(std::string_view text, char separator, std::vector<std::string_view>& out);
// The first pieces of the same cut, as many as `out` holds; returns how many there were of them.
std::size_t split_first(std::string_view text, char separator, std::span<std::string_view> out);

// Exact readings of untrimmed text: an optional sign (only `+` for the unsigned form) and ASCII
// digits, nothing else, within range.
std::optional<std::int32_t> parse_i32(std::string_view text);
std::optional<std::int64_t> parse_i64(std::string_view text);
std::optional<std::uint32_t> parse_u32(std::string_view text);
// lumo::parse_f64 and lumo::parse_f32, with the short whole numbers that make up most of a
// beatmap read in one pass of their own.
std::optional<double> parse_f64(std::string_view text);
std::optional<float> parse_f32(std::string_view text);

// Lenient readings: the text is trimmed first; unreadable text gives 0.
std::int32_t read_int(std::string_view text);
std::int64_t read_i64(std::string_view text);
double read_float(std::string_view text);
float read_f32(std::string_view text);
// Exactly "true" or "1" gives true, exactly "false" or "0" gives false, anything else nothing.
std::optional<bool> read_tristate(std::string_view text);

} // namespace tarnwick
