#pragma once

#include <string>
#include <string_view>

namespace lumo::library {

// Appends two lower-case hexadecimal digits per byte, in byte order (UUIDs of sets and skins).
void hex_lower(std::string_view bytes, std::string& out);

} // namespace lumo::library
