#pragma once
// The playable sounds of a track's sample keys: each key's file through the sample cache, its
// sound through the decoded sounds. A key without a usable file, or whose file does not
// decode, has no sound.

#include "platform/audio/sound.hpp"
#include "src/wall/decoded_sounds.hpp"
#include "src/wall/sample_cache.hpp"
#include "src/wall/sample_key.hpp"

#include <map>
#include <span>
#include <string_view>

namespace lumo::wall {

using SampleSounds = std::map<SampleKey, audio::SoundData, SampleKeyOrder>;

SampleSounds load_sample_sounds(SampleCache& files, DecodedSounds& sounds, std::span<const SampleKey> keys,
                                std::string_view skin_folder, std::string_view beatmap_path,
                                const quillon::hitsound::SampleLookup* beatmap, const quillon::skin::SkinProvider& skin);

} // namespace lumo::wall
