// Sample file bytes from outside (a beatmap's or a skin's hitsounds, a storyboard's samples),
// decoded from memory: refused or decoded whole, never a crash, a read past the bytes or a
// sound past the cap.

#include "platform/audio/decode_sound.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto sound = lumo::audio::decode_sound(std::vector<std::uint8_t>(data, data + size));
    if (sound) {
        const auto& frames = **sound;
        if (frames.empty() || frames.size() % 2 != 0 || frames.size() / 2 > lumo::audio::max_decoded_frames) {
            std::abort();
        }
    }
    return 0;
}
