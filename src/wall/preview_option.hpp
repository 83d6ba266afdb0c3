#pragma once
// The renderer's one command-line option: a preview in a plain resizable window.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace lumo::wall {

using Size = std::pair<std::uint32_t, std::uint32_t>;

inline constexpr Size default_preview_size{1280, 720};

// "WxH" (any letter case of the x), each side decimal with at most one leading "+", fitting 32 bits.
std::optional<Size> parse_preview_size(std::string_view text);

// Scans every argument in order, the program path included: a later option overrides an
// earlier one. None without "--preview".
std::optional<Size> preview_option(std::span<const std::string> args);

} // namespace lumo::wall
