#pragma once
// Reading a .osu file as text.

#include "platform/sys/error.hpp"

#include <filesystem>
#include <string>

namespace quillon {

// The whole file, which must be UTF-8. Fails with "cannot read beatmap PATH: REASON".
lumo::Result<std::string> read_beatmap_text(const std::filesystem::path& path);

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool is_utf8(std::string_view bytes);

} // namespace quillon
