#pragma once
// Reading the beatmap files that other programs wrote: a .osu text or a picture is read whole,
// bounded by the file's size, and one past a limit is passed over rather than read.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace lumo::library {

// No .osu text or cover picture is this large; a file that is would make a data URL of the same
// size for a thumbnail.
inline constexpr std::uint64_t max_set_file_bytes = 64ull << 20;

// The bytes of a regular file of at most `limit` bytes; none when it is missing, unreadable,
// not a regular file or larger.
std::optional<std::string> read_bounded(const std::filesystem::path& path, std::uint64_t limit = max_set_file_bytes);

} // namespace lumo::library
