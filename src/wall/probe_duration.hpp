#pragma once
// The length of a music file as ffprobe reads it.

#include <filesystem>
#include <optional>

namespace lumo::wall {

// Runs ffprobe (the chosen program, else "ffprobe" on the search path) on the file, killed
// after 10 s; the seconds it prints × 1000. None when it cannot start, fails, times out or
// prints no number.
std::optional<double> probe_duration(const std::optional<std::filesystem::path>& ffprobe, const std::filesystem::path& music);
// The number of seconds ffprobe printed, as milliseconds; none when the text is no number.
std::optional<double> parse_probe_output(std::string_view text);

} // namespace lumo::wall
