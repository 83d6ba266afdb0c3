#include "src/wall/decoded_sounds.hpp"

#include "platform/audio/decode_sound.hpp"
#include "quillon/lib/parallel.hpp"

#include <algorithm>
#include <functional>
#include <set>
#include <string_view>

namespace lumo::wall {

DecodedSounds::FileKey DecodedSounds::key_of(std::span<const std::uint8_t> bytes) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return {bytes.size(), static_cast<std::uint64_t>(std::hash<std::string_view>{}(text))};
}

std::vector<std::optional<audio::SoundData>> DecodedSounds::decode(std::span<const std::vector<std::uint8_t>> files) {
    std::vector<FileKey> keys;
    keys.reserve(files.size());
    for (const auto& bytes : files) keys.push_back(key_of(bytes));

    // Each file not yet known is decoded once, however often it comes in this call.
    std::vector<std::size_t> fresh;
    std::set<FileKey> queued;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (!sounds_.contains(keys[i]) && queued.insert(keys[i]).second) fresh.push_back(i);
    }
    std::vector<std::optional<audio::SoundData>> decoded(fresh.size());
    quillon::parallel_ranges(fresh.size(), 1, [&](std::size_t begin, std::size_t end) {
        for (std::size_t j = begin; j < end; ++j) {
            auto sound = audio::decode_sound(files[fresh[j]]);
            if (sound) decoded[j] = std::move(*sound);
        }
    });
    for (std::size_t j = 0; j < fresh.size(); ++j) sounds_.emplace(keys[fresh[j]], std::move(decoded[j]));

    std::vector<std::optional<audio::SoundData>> out;
    out.reserve(files.size());
    for (const auto& key : keys) out.push_back(sounds_.at(key));
    if (sounds_.size() > decoded_sounds_limit) {
        const std::set<FileKey> used(keys.begin(), keys.end());
        std::erase_if(sounds_, [&](const auto& entry) { return !used.contains(entry.first); });
    }
    return out;
}

} // namespace lumo::wall
