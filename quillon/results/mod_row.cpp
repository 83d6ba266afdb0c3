/*
 * Filters a fixed table of mods by the play's flags, giving the icons in display order.
 */
#include "quillon/results/mod_row.hpp"

namespace quillon::results {

std::vector<ModEntry> mod_entries(const DisplayMods& m) {
    struct Row {
        bool shown;
        ModEntry entry;
    };
    // The table's order is the display order, while the last number is the atlas index and follows
    // its own order. Double Time's row checks Nightcore too, so a play with both flags shows only
    // NC.
    const Row rows[] = {
        {m.easy, {"EZ", 0xB2FF66, 0}},
        {m.no_fail, {"NF", 0xB2FF66, 1}},
        {m.half_time, {"HT", 0xB2FF66, 8}},
        {m.hidden, {"HD", 0xFF6666, 2}},
        {m.hard_rock, {"HR", 0xFF6666, 3}},
        {m.sudden_death, {"SD", 0xFF6666, 4}},
        {m.perfect, {"PF", 0xFF6666, 5}},
        {m.nightcore, {"NC", 0xFF6666, 7}},
        {m.double_time && !m.nightcore, {"DT", 0xFF6666, 6}},
        {m.flashlight, {"FL", 0xFF6666, 9}},
        {m.spun_out, {"SO", 0x66CCFF, 10}},
        {m.classic, {"CL", 0x8C66FF, 11}},
        {m.score_v2, {"SV2", 0xFFCC22, 12}},
        {m.touch_device, {"TD", 0xFFCC22, 13}},
    };
    std::vector<ModEntry> out;
    for (const Row& r : rows)
        if (r.shown) out.push_back(r.entry);
    return out;
}

} // namespace quillon::results
