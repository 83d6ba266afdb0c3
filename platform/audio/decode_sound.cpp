/*
 * Pulls an in-memory sound through the streaming reader at the engine's rate until the track ends,
 * refusing one that is too long or empty.
 */
#include "platform/audio/decode_sound.hpp"

#include "platform/audio/audio_reader.hpp"

#include <memory>

namespace lumo::audio {

Result<SoundData> decode_sound(std::vector<std::uint8_t> bytes) {
    auto reader = AudioReader::open_memory(std::move(bytes), engine_rate);
    if (!reader) return std::unexpected(reader.error());
    auto frames = std::make_shared<std::vector<float>>();
    while (true) {
        auto more = reader->read(*frames);
        if (!more) return std::unexpected(more.error());
        // Two floats make one frame; checking after every read stops a long file early.
        if (frames->size() / 2 > max_decoded_frames) return fail("sound longer than 10 minutes");
        if (!*more) break;
    }
    if (frames->empty()) return fail("sound holds no frames");
    return SoundData(std::move(frames));
}

} // namespace lumo::audio
