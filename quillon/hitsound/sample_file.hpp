#pragma once
// Reading one found sample file as WAV bytes.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace quillon::hitsound {

// A ".wav" file (any letter case) is handed over as it is, unchecked; any other file is decoded
// and written as 16-bit stereo 44100 Hz WAV. Nothing when it cannot be read or decoded.
std::optional<std::vector<std::uint8_t>> read_sample_file(const std::filesystem::path& path);

} // namespace quillon::hitsound
