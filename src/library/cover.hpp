#pragma once
// Cover pictures for the control page, as data URLs.

#include <optional>
#include <string>
#include <string_view>

namespace lumo::library {

// "image/png", "image/jpeg" or "image/webp" by the leading bytes; none for anything else.
std::optional<std::string_view> picture_mime_type(std::string_view bytes);

// Standard Base64 (A-Z a-z 0-9 + /, padded with =).
std::string base64(std::string_view bytes);

// "data:{mime};base64,{bytes}", or none when the bytes are no PNG, JPEG or WebP picture.
std::optional<std::string> cover_data_url(std::string_view bytes);

} // namespace lumo::library
