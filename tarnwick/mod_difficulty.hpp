#pragma once
// The difficulty a play uses under Hard Rock and Easy.

#include "tarnwick/beatmap.hpp"
#include "tarnwick/mods.hpp"
#include "tarnwick/process.hpp"

namespace tarnwick {

// Hard Rock raises HP, CS, OD and AR (capped at 10), then Easy halves them; the slider values
// never change. All in f32, as the values are stored.
BeatmapDifficulty apply_mod_difficulty(BeatmapDifficulty difficulty, const ModSettings& mods);

// The beatmap's objects processed as the mods play them: their difficulty, and flipped under
// Hard Rock; perfect-curve sliders flattened as `arcs` says.
lumo::Result<ProcessedBeatmap> process_under_mods(const Beatmap& beatmap, const ModSettings& mods,
                                                  ArcFlattening arcs = ArcFlattening::tolerance);

} // namespace tarnwick
