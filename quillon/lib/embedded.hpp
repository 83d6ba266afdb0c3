#pragma once
// The program's own data, built into it: the five fonts and the drawn images.

#include "quillon/lib/font.hpp"

#include <cstdint>
#include <span>

namespace quillon {

enum class EmbeddedImage { CursorTrail, RepeatEdge, ApproachCircle, ModIconBg };
inline constexpr std::uint16_t mod_icon_count = 14;

std::span<const std::uint8_t> embedded_font(FontFace face);
std::span<const std::uint8_t> embedded_png(EmbeddedImage image);
// Icon numbers 0 to 13: EZ NF HD HR SD PF DT NC HT FL SO CL SV2 TD.
std::span<const std::uint8_t> embedded_mod_icon_png(std::uint16_t icon);

} // namespace quillon
