#pragma once
// The calculator's input from a parsed beatmap: the mods' difficulty changes applied, the objects
// processed with them, and each object reduced to what difficulty reads.

#include "platform/sys/error.hpp"
#include "quillon/pp/input.hpp"
#include "tarnwick/beatmap.hpp"
#include "tarnwick/process.hpp"

#include <cstdint>
#include <string_view>

namespace quillon::pp {

// Whose rating the input is for. osu!stable keeps a slider's length in single precision and
// ends the slider on the whole millisecond at or before that length's end (its object times
// are integers) and their approach time on a whole millisecond; osu!lazer keeps all exact. The
// rest of the objects is the same for both.
enum class Client : std::uint8_t { lazer, stable };

// From objects already processed under `mods` (with the mods' difficulty and the flip of Hard
// Rock). The slider paths are moved out of `processed`.
DifficultyInput difficulty_input(tarnwick::ProcessedBeatmap&& processed, std::uint32_t mods,
                                 Client client = Client::lazer);

// Parses nothing: processes `beatmap` under `mods` itself. Fails for a map that is not
// osu!standard and where processing fails.
lumo::Result<DifficultyInput> difficulty_input(const tarnwick::Beatmap& beatmap, std::uint32_t mods,
                                               Client client = Client::lazer);

// The same from the text of a .osu file; fails also where the text does not parse.
lumo::Result<DifficultyInput> difficulty_input(std::string_view osu_text, std::uint32_t mods,
                                               Client client = Client::lazer);

} // namespace quillon::pp
