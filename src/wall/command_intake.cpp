#include "src/wall/command_intake.hpp"

#include "src/library/unicode_trim.hpp"
#include "src/protocol/utf8.hpp"

#include <unistd.h>

#include <cerrno>

namespace lumo::wall {

std::optional<std::string> LineReader::next() {
    for (;;) {
        const std::size_t end = buffer_.find('\n', start_);
        if (end != std::string::npos) {
            std::string line = buffer_.substr(start_, end - start_);
            start_ = end + 1;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            return line;
        }
        if (ended_) {
            if (start_ >= buffer_.size()) return std::nullopt;
            std::string line = buffer_.substr(start_);
            start_ = buffer_.size();
            return line;
        }
        buffer_.erase(0, start_);
        start_ = 0;
        char chunk[65536];
        const ssize_t n = ::read(fd_, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // A read error ends the input where it stands, the partial line dropped.
            buffer_.clear();
            ended_ = true;
            return std::nullopt;
        }
        if (n == 0) {
            ended_ = true;
            continue;
        }
        buffer_.append(chunk, static_cast<std::size_t>(n));
    }
}

LineMeaning read_command_line(std::string_view line) {
    if (!protocol::is_valid_utf8(line)) return StopReading{};
    const std::string_view text = library::trim_unicode_space(line);
    if (text.empty()) return SkipLine{};
    auto command = Command::deserialize(text);
    if (!command) return BadLine{"无法解析命令: " + command.error().message()};
    return std::move(*command);
}

} // namespace lumo::wall
