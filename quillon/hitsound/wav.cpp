/*
 * Writes a WAV header and then the samples into one buffer. Numbers go out low byte first through
 * the put helpers, as WAV requires, whatever the byte order of the machine. Both size fields
 * derive from the capped count, so the cap has to be applied before anything is written.
 */
#include "quillon/hitsound/wav.hpp"

#include "platform/sys/num.hpp"

namespace quillon::hitsound {

namespace {

void put_u16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    put_u16(out, v & 0xffffU);
    put_u16(out, v >> 16);
}

// The array holds four letters and a terminator, which tag + 4 leaves out.
void put_tag(std::vector<std::uint8_t>& out, const char (&tag)[5]) { out.insert(out.end(), tag, tag + 4); }

} // namespace

std::vector<std::uint8_t> transcode_to_wav(std::span<const float> values) {
    // The size fields are 32 bits wide; a longer sound than they can describe is cut at the
    // largest whole frame that fits.
    constexpr std::size_t max_values = (0xffffffffU - 36U) / 2U / 2U * 2U;
    const std::size_t count = values.size() < max_values ? values.size() : max_values;
    const auto data_size = static_cast<std::uint32_t>(count * 2);

    std::vector<std::uint8_t> out;
    out.reserve(44 + std::size_t{data_size});
    put_tag(out, "RIFF");
    // The 36 bytes are the header after this field: 4 for "WAVE", 24 for the format chunk and 8
    // for the data tag and size.
    put_u32(out, data_size + 36);
    put_tag(out, "WAVE");
    put_tag(out, "fmt ");
    put_u32(out, 16);
    put_u16(out, 1);  // PCM
    put_u16(out, 2);
    put_u32(out, output_rate);
    // Bytes per second: 44100 frames of 4 bytes make 176400.
    put_u32(out, output_rate * 4);
    put_u16(out, 4);
    put_u16(out, 16);
    put_tag(out, "data");
    put_u32(out, data_size);
    for (std::size_t i = 0; i < count; ++i) {
        const auto sample = lumo::saturating_cast<std::int16_t>(values[i] * 32767.0f);
        // The cast keeps the bit pattern of negative samples, so -1 is written as ff ff.
        put_u16(out, static_cast<std::uint16_t>(sample));
    }
    return out;
}

} // namespace quillon::hitsound
