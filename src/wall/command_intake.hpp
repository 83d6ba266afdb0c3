#pragma once
// How the standard-input reader takes its input: lines cut from a descriptor, and what each
// line means. Shared by the reader thread and the inspection tool.

#include "src/protocol/command.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace lumo::wall {

// Lines of a descriptor, each without its "\n" and a "\r" before it; a last line without "\n"
// counts. None at the end of input and on a read error.
class LineReader {
public:
    explicit LineReader(int fd) : fd_(fd) {}
    std::optional<std::string> next();

private:
    int fd_;
    std::string buffer_;
    std::size_t start_ = 0;
    bool ended_ = false;
};

struct SkipLine {
    bool operator==(const SkipLine&) const = default;
};
// Not UTF-8: the reading ends as at the end of input.
struct StopReading {
    bool operator==(const StopReading&) const = default;
};
struct BadLine {
    std::string message;  // the warning's and the error event's text: "无法解析命令: …"
    bool operator==(const BadLine&) const = default;
};
using LineMeaning = std::variant<SkipLine, StopReading, BadLine, Command>;

LineMeaning read_command_line(std::string_view line);

} // namespace lumo::wall
