#pragma once
// Readers for the comma-separated fields of storyboard lines.

#include "tarnwick/storyboard/model.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::storyboard {

// Cuts at every comma outside double quotes; the quotes themselves are dropped and each field is
// trimmed. Always yields at least one field.
std::vector<std::string> split_fields(std::string_view text);

// Decimal floating-point text (sign, digits, fraction, exponent) or inf/infinity/nan in any case.
std::optional<float> parse_f32_field(std::string_view field);
// Optional sign and decimal digits; overflow gives nothing.
std::optional<std::int32_t> parse_i32_field(std::string_view field);

std::optional<SpriteLayer> parse_layer(std::string_view field);
std::optional<StoryboardOrigin> parse_origin(std::string_view field);
LoopType parse_loop_type(std::string_view field);

std::string ascii_lower(std::string_view text);
std::string ascii_upper(std::string_view text);
bool equals_ignore_ascii_case(std::string_view a, std::string_view b);

} // namespace tarnwick::storyboard
