#include "tarnwick/mods.hpp"

namespace tarnwick {

ModSettings check_replay_mods(Mods mods) {
    ModSettings s;
    s.easy = (mods & mod::easy) != 0;
    s.hidden = (mods & mod::hidden) != 0;
    s.hard_rock = (mods & mod::hard_rock) != 0;
    s.nightcore = (mods & mod::nightcore) != 0;
    s.double_time = (mods & mod::double_time) != 0 && !s.nightcore;
    s.half_time = (mods & mod::half_time) != 0;
    // osu! stores Nightcore with the DoubleTime bit as well; either speeds the clock up, and a
    // speed-up wins over HalfTime.
    if ((mods & (mod::double_time | mod::nightcore)) != 0) s.clock_rate = 1.5;
    else if (s.half_time) s.clock_rate = 0.75;
    return s;
}

} // namespace tarnwick
