#pragma once
// The WAV form every decoded sample is handed over in: 16-bit PCM, stereo, 44100 Hz.

#include <cstdint>
#include <span>
#include <vector>

namespace quillon::hitsound {

inline constexpr int output_rate = 44100;

// `values`: interleaved stereo f32 at 44100 Hz. A 44-byte header, then every value scaled by
// 32767, clamped to the 16-bit range and truncated toward zero.
std::vector<std::uint8_t> transcode_to_wav(std::span<const float> values);

} // namespace quillon::hitsound
