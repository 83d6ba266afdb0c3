/*
 * Works in two passes: collect the bytes of each key that has a file, then decode them as one
 * batch and pair the results with their keys.
 */
#include "src/wall/sample_sounds.hpp"

#include <vector>

namespace lumo::wall {

SampleSounds load_sample_sounds(SampleCache& files, DecodedSounds& sounds, std::span<const SampleKey> keys,
                                std::string_view skin_folder, std::string_view beatmap_path,
                                const quillon::hitsound::SampleLookup* beatmap, const quillon::skin::SkinProvider& skin) {
    // Runs parallel to `bytes`: if the second of three keys has no file, index 1 means the third
    // key in both. The pointers refer into the caller's `keys`.
    std::vector<const SampleKey*> found;
    std::vector<std::vector<std::uint8_t>> bytes;
    for (const auto& key : keys) {
        auto file = cached_sample(files, skin_folder, beatmap_path, key, beatmap, skin);
        if (!file) continue;
        found.push_back(&key);
        bytes.push_back(std::move(*file));
    }
    const auto decoded = sounds.decode(bytes);
    SampleSounds out;
    for (std::size_t i = 0; i < found.size(); ++i) {
        if (decoded[i]) out.emplace(*found[i], *decoded[i]);
    }
    return out;
}

} // namespace lumo::wall
