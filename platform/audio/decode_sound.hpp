#pragma once
// A whole sound file held in memory (a hitsound or storyboard sample) decoded into the form the
// engine plays from memory: interleaved stereo f32 at the engine's rate.

#include "platform/audio/sound.hpp"
#include "platform/sys/error.hpp"

#include <cstdint>
#include <vector>

namespace lumo::audio {

// Longer sounds are refused: a sample of hours would hold gigabytes decoded.
inline constexpr std::size_t max_decoded_frames = static_cast<std::size_t>(engine_rate) * 60 * 10;

// Fails when the bytes are no audio the decoders read, hold no frames, or run past the cap.
Result<SoundData> decode_sound(std::vector<std::uint8_t> bytes);

} // namespace lumo::audio
