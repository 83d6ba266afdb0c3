#pragma once
// Splits the renderer's output into lines: a line ends at a line feed, a carriage return just
// before it is dropped, and at the end of the output a last line without a line feed still
// counts. A line that grows past `max_line` bytes without ending is dropped whole (up to its
// line feed), so a renderer gone wrong cannot make the control process hold its output forever.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace lumo::ctl {

class LineReader {
public:
    static constexpr std::size_t max_line = std::size_t{4} << 20;

    // Appends bytes read from the output.
    void push(std::string_view bytes);
    // The next complete line; none until more bytes come.
    std::optional<std::string> next();
    // At the end of the output: the last line when it had no line feed. Call after next() has
    // given every complete line.
    std::optional<std::string> finish();

private:
    std::string pending_;
    std::size_t start_ = 0;    // where the unread part of pending_ begins
    std::size_t scanned_ = 0;  // bytes from start_ known to hold no line feed
    bool discarding_ = false;  // inside an overlong line, dropping up to its line feed
};

} // namespace lumo::ctl
