#pragma once
// Hitsound samples decoded for the life of the process, by the bytes of their file: a skin's
// sample is decoded once for every beatmap that plays it, and a track played again decodes
// nothing. A file that does not decode is remembered as such.

#include "platform/audio/sound.hpp"

#include <compare>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

namespace lumo::wall {

// Above this many files only those of the latest call survive it.
inline constexpr std::size_t decoded_sounds_limit = 192;

class DecodedSounds {
public:
    // One answer per file, in order: its sound, or none when it does not decode. The files not
    // seen before are decoded side by side.
    std::vector<std::optional<audio::SoundData>> decode(std::span<const std::vector<std::uint8_t>> files);
    std::size_t size() const { return sounds_.size(); }

private:
    // The bytes stand for themselves by their length and a 64-bit hash of them.
    struct FileKey {
        std::size_t size = 0;
        std::uint64_t hash = 0;
        auto operator<=>(const FileKey&) const = default;
    };
    static FileKey key_of(std::span<const std::uint8_t> bytes);

    std::map<FileKey, std::optional<audio::SoundData>> sounds_;
};

} // namespace lumo::wall
