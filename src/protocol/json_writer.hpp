#pragma once
// Compact JSON text as the protocol writes it: no blanks, strings with only the double quote,
// the backslash and control characters escaped, floats in their shortest text at their own
// width and null when not finite, absent optionals as null.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumo::protocol {

class JsonWriter {
public:
    explicit JsonWriter(std::string& out) : out_(out) {}

    void raw(std::string_view text) { out_ += text; }
    // Text that is not well-formed UTF-8 cannot travel as a JSON string: each bad byte is written
    // as U+FFFD and the writer remembers that it had to.
    void string(std::string_view text);
    void path(const std::filesystem::path& path) { string(path.native()); }
    void boolean(bool value) { out_ += value ? "true" : "false"; }
    void number(float value);
    void number(double value);
    void number(std::uint32_t value);
    void number(std::int32_t value);
    void number(std::uint64_t value);
    void number(std::int64_t value);
    void null() { out_ += "null"; }

    // `"key":`, preceded by a comma unless it is the first entry of its object.
    void key(std::string_view key, bool first);

    bool replaced_invalid_utf8() const { return replaced_; }

private:
    std::string& out_;
    bool replaced_ = false;
};

} // namespace lumo::protocol
