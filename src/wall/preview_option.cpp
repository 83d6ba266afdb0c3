/*
 * Turns the argument list into an optional preview size. The option can stand alone, be followed
 * by a size, or carry one after "=", and both size forms go through one strict parser. A size that
 * does not parse still switches the preview on and leaves the size found so far, at first the
 * default.
 */
#include "src/wall/preview_option.hpp"

#include <limits>

namespace lumo::wall {
namespace {

std::optional<std::uint32_t> parse_side(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // Checked after each digit: the value stays below 2^32 before the next multiplication, so
        // the 64-bit sum cannot wrap. 4294967295 passes, 4294967296 does not.
        if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

} // namespace

std::optional<Size> parse_preview_size(std::string_view text) {
    // Splits at the first x only: "1280x720x2" leaves "720x2" as the height, which is refused.
    const std::size_t x = text.find_first_of("xX");
    if (x == std::string_view::npos) return std::nullopt;
    const auto width = parse_side(text.substr(0, x));
    const auto height = parse_side(text.substr(x + 1));
    if (!width || !height) return std::nullopt;
    return Size{*width, *height};
}

std::optional<Size> preview_option(std::span<const std::string> args) {
    constexpr std::string_view flag = "--preview";
    bool on = false;
    Size size = default_preview_size;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (arg == flag) {
            on = true;
            // The size is only looked at, not skipped: the next round sees it as an argument that
            // matches neither form.
            if (i + 1 < args.size() && (args[i + 1].empty() || args[i + 1].front() != '-')) {
                if (auto parsed = parse_preview_size(args[i + 1])) size = *parsed;
            }
        } else if (arg.starts_with(flag) && arg.size() > flag.size() && arg[flag.size()] == '=') {
            on = true;
            if (auto parsed = parse_preview_size(arg.substr(flag.size() + 1))) size = *parsed;
        }
    }
    if (!on) return std::nullopt;
    return size;
}

} // namespace lumo::wall
