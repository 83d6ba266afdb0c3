/*
 * Builds the 44 header bytes of a WAV file field by field and turns float samples into 16-bit
 * ones. Multi-byte fields go in low byte first, whatever the host's own byte order.
 */
#include "platform/audio/wav_format.hpp"

#include "platform/sys/num.hpp"

#include <algorithm>
#include <cstring>

namespace lumo::audio {

namespace {
void put32(std::uint8_t* at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void put16(std::uint8_t* at, std::uint16_t v) {
    at[0] = static_cast<std::uint8_t>(v);
    at[1] = static_cast<std::uint8_t>(v >> 8);
}
} // namespace

std::array<std::uint8_t, wav_header_size> wav_header(std::uint32_t sample_rate, std::uint64_t samples) {
    std::array<std::uint8_t, wav_header_size> h{};
    // An odd count loses its half frame: 3 samples are 6 bytes, cut to 4.
    const auto data = static_cast<std::uint32_t>(samples * 2 / 4 * 4);
    std::memcpy(h.data(), "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36.
    put32(h.data() + 4, data + 36);
    std::memcpy(h.data() + 8, "WAVEfmt ", 8);
    put32(h.data() + 16, 16);
    put16(h.data() + 20, 1);
    put16(h.data() + 22, 2);
    put32(h.data() + 24, sample_rate);
    put32(h.data() + 28, sample_rate * 4);
    put16(h.data() + 32, 4);
    put16(h.data() + 34, 16);
    std::memcpy(h.data() + 36, "data", 4);
    put32(h.data() + 40, data);
    return h;
}

std::int16_t pcm16(float sample) {
    // Tested before the clamp, which hands a NaN on unchanged.
    if (std::isnan(sample)) return 0;
    return saturating_cast<std::int16_t>(std::clamp(sample, -1.0f, 1.0f) * 32767.0f);
}

} // namespace lumo::audio
