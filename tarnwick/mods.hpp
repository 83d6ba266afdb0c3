#pragma once
// The mods a play honours, from osu!'s mod bits.

#include <cstdint>

namespace tarnwick {

// osu!'s 32-bit set of mod bits.
using Mods = std::uint32_t;

namespace mod {
inline constexpr Mods easy = 1u << 1;
inline constexpr Mods hidden = 1u << 3;
inline constexpr Mods hard_rock = 1u << 4;
inline constexpr Mods double_time = 1u << 6;
inline constexpr Mods half_time = 1u << 8;
inline constexpr Mods nightcore = 1u << 9;
} // namespace mod

struct ModSettings {
    double clock_rate = 1.0;
    bool easy = false;
    bool hidden = false;
    bool hard_rock = false;
    bool double_time = false;  // DoubleTime without Nightcore
    bool half_time = false;
    bool nightcore = false;

    friend bool operator==(const ModSettings&, const ModSettings&) = default;
};

ModSettings check_replay_mods(Mods mods);

} // namespace tarnwick
