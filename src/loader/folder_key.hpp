#pragma once
// The name of an archive's extraction folder: a 64-bit key of the archive's path text, so the
// same path finds its earlier extraction in every renderer process.

#include <cstdint>
#include <string>
#include <string_view>

namespace lumo::loader {

// SipHash-1-3 with both key words zero.
std::uint64_t siphash13(std::string_view bytes);

// The path text followed by the byte 0xFF, hashed, as 16 lower-case hexadecimal digits.
std::string extraction_folder_name(std::string_view path_text);

} // namespace lumo::loader
