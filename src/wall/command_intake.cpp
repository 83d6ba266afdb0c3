#include "src/wall/command_intake.hpp"

#include "src/protocol/utf8.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace lumo::wall {
namespace {

// The code points that count as white space in Unicode (White_Space).
bool is_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

char32_t decode_at(std::string_view text, std::size_t at, std::size_t length) {
    const auto b = [&](std::size_t i) { return static_cast<std::uint8_t>(text[at + i]); };
    switch (length) {
    case 1: return b(0);
    case 2: return (char32_t(b(0) & 0x1F) << 6) | (b(1) & 0x3F);
    case 3: return (char32_t(b(0) & 0x0F) << 12) | (char32_t(b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    default: return (char32_t(b(0) & 0x07) << 18) | (char32_t(b(1) & 0x3F) << 12) | (char32_t(b(2) & 0x3F) << 6) | (b(3) & 0x3F);
    }
}

// Valid UTF-8 in, the text without white space at either end out.
std::string_view trim(std::string_view text) {
    std::size_t first = std::string_view::npos;
    std::size_t last = 0;  // end of the last code point that is not white space
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = protocol::utf8_sequence_length(text, at);
        if (!is_space(decode_at(text, at, length))) {
            if (first == std::string_view::npos) first = at;
            last = at + length;
        }
        at += length;
    }
    if (first == std::string_view::npos) return {};
    return text.substr(first, last - first);
}

} // namespace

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
    const std::string_view text = trim(line);
    if (text.empty()) return SkipLine{};
    auto command = Command::deserialize(text);
    if (!command) return BadLine{"无法解析命令: " + command.error().message()};
    return std::move(*command);
}

} // namespace lumo::wall
