/*
 * Appends JSON tokens to a string owned by the caller. Nothing here tracks nesting or checks
 * order: the caller writes brackets and list commas itself and follows each key with exactly one
 * value. String escaping and UTF-8 repair happen in one place, which keys go through as well.
 */
#include "src/protocol/json_writer.hpp"

#include "src/protocol/float_text.hpp"
#include "src/protocol/utf8.hpp"

#include <charconv>
#include <cmath>

namespace lumo::protocol {
namespace {

template <class I>
void append_integer(std::string& out, I value) {
    // The widest 64-bit values take 20 characters, sign included, so the conversion cannot run out
    // of room and its error code needs no check.
    char buf[24];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, end);
}

} // namespace

void JsonWriter::string(std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    out_ += '"';
    for (std::size_t i = 0; i < text.size();) {
        // Runs that need no escape are copied whole.
        std::size_t end = i;
        while (end < text.size()) {
            const auto c = static_cast<unsigned char>(text[end]);
            if (c < 0x20 || c == '"' || c == '\\' || c >= 0x80) break;
            ++end;
        }
        out_.append(text, i, end - i);
        i = end;
        if (i == text.size()) break;

        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            // Zero means no well-formed sequence starts here. Only one byte is then skipped, so a
            // good character right after a bad byte is still found and kept.
            const std::size_t n = utf8_sequence_length(text, i);
            if (n == 0) {
                out_ += "\xef\xbf\xbd";
                replaced_ = true;
                ++i;
            } else {
                out_.append(text, i, n);
                i += n;
            }
            continue;
        }
        switch (c) {
        case '"': out_ += "\\\""; break;
        case '\\': out_ += "\\\\"; break;
        case '\b': out_ += "\\b"; break;
        case '\t': out_ += "\\t"; break;
        case '\n': out_ += "\\n"; break;
        case '\f': out_ += "\\f"; break;
        case '\r': out_ += "\\r"; break;
        default:
            out_ += "\\u00";
            out_ += hex[c >> 4];
            out_ += hex[c & 0xf];
        }
        ++i;
    }
    out_ += '"';
}

// JSON has no literal for infinity or NaN, so both are written as null.
void JsonWriter::number(float value) {
    if (!std::isfinite(value)) return null();
    append_shortest(out_, value);
}

void JsonWriter::number(double value) {
    if (!std::isfinite(value)) return null();
    append_shortest(out_, value);
}

void JsonWriter::number(std::uint32_t value) { append_integer(out_, value); }
void JsonWriter::number(std::int32_t value) { append_integer(out_, value); }
void JsonWriter::number(std::uint64_t value) { append_integer(out_, value); }
void JsonWriter::number(std::int64_t value) { append_integer(out_, value); }

void JsonWriter::key(std::string_view key, bool first) {
    if (!first) out_ += ',';
    string(key);
    out_ += ':';
}

} // namespace lumo::protocol
