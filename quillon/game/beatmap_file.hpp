#pragma once
// Reading a .osu file as text.

#include "platform/sys/error.hpp"

#include <cstdint>
#include <filesystem>
#include <string>

namespace quillon {

// No real .osu text comes near this (a marathon holds a few MiB); the library's reader stops at
// the same size. A larger file would be read whole, and its objects kept, before any check.
inline constexpr std::uint64_t max_beatmap_bytes = std::uint64_t{64} << 20;

// The reason a file of `size` bytes is not read.
std::string beatmap_too_large(std::uint64_t size);

// The whole file, which must be UTF-8 and at most `max_beatmap_bytes` long. Fails with
// "cannot read beatmap PATH: REASON".
lumo::Result<std::string> read_beatmap_text(const std::filesystem::path& path);

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool is_utf8(std::string_view bytes);

} // namespace quillon
