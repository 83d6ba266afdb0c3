#pragma once
// The WAV form of the tempo-changed music: 16-bit PCM stereo at the music's own rate.

#include <array>
#include <cstdint>

namespace lumo::audio {

inline constexpr std::size_t wav_header_size = 44;

// The 44-byte header for `samples` interleaved stereo values at `sample_rate`; the data size is
// samples × 2 bytes rounded down to whole frames. The caller keeps it within 32 bits.
std::array<std::uint8_t, wav_header_size> wav_header(std::uint32_t sample_rate, std::uint64_t samples);

// clamp(s, -1, 1) × 32767, truncated toward zero; NaN gives 0.
std::int16_t pcm16(float sample);

// The most samples whose data fits WAV's 32-bit sizes.
inline constexpr std::uint64_t max_wav_samples = (0xFFFFFFFFull - 36) / 2 / 2 * 2;

} // namespace lumo::audio
