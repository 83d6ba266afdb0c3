/*
 * Scales four difficulty values in f32 for the mods, then passes the adjusted copy to
 * process_beatmap, with Hard Rock also deciding the flip.
 */
#include "tarnwick/mod_difficulty.hpp"

#include <algorithm>

namespace tarnwick {

BeatmapDifficulty apply_mod_difficulty(BeatmapDifficulty d, const ModSettings& mods) {
    if (mods.hard_rock) {
        d.hp_drain_rate = std::min(d.hp_drain_rate * 1.4f, 10.0f);
        d.circle_size = std::min(d.circle_size * 1.3f, 10.0f);
        d.overall_difficulty = std::min(d.overall_difficulty * 1.4f, 10.0f);
        d.approach_rate = std::min(d.approach_rate * 1.4f, 10.0f);
    }
    // Halving comes after the cap, so under both mods a circle size of 8 goes to 10.4, 10 and then
    // 5, not 5.2.
    if (mods.easy) {
        d.hp_drain_rate *= 0.5f;
        d.circle_size *= 0.5f;
        d.overall_difficulty *= 0.5f;
        d.approach_rate *= 0.5f;
    }
    return d;
}

lumo::Result<ProcessedBeatmap> process_under_mods(const Beatmap& beatmap, const ModSettings& mods, ArcFlattening arcs) {
    return process_beatmap(beatmap, apply_mod_difficulty(beatmap.difficulty, mods), mods.hard_rock, arcs);
}

} // namespace tarnwick
