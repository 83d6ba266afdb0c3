#pragma once
// Decoding any audio file the FFmpeg libraries read (MP3, Ogg Vorbis/Opus, FLAC, WAV/PCM and
// ADPCM, Matroska/WebM, ...) into interleaved stereo f32 at 44100 Hz.

#include "platform/sys/error.hpp"

#include <filesystem>
#include <vector>

namespace quillon::hitsound {

// Interleaved stereo f32 at 44100 Hz (left, right, left, right, ...).
using DecodedAudio = std::vector<float>;

// Sample rates outside this range are refused: no real recording has them, and a rate of a
// few hertz would blow a short file up into gigabytes of resampled audio.
inline constexpr int min_sample_rate = 1000;
inline constexpr int max_sample_rate = 768000;

// The first audio track of the file, decoded, made stereo and resampled. Fails when the file
// cannot be opened, is empty, holds no audio track or no samples, or states an absurd rate.
lumo::Result<DecodedAudio> decode_audio_file(const std::filesystem::path& path);

// Linear resampling of interleaved stereo from `rate` to 44100 Hz: floor(44100 / rate x N)
// frames out of N, interpolated in f64. Fewer than two values, or 44100 Hz, pass unchanged.
std::vector<float> resample_to_output_rate(std::vector<float> values, int rate);

} // namespace quillon::hitsound
