#pragma once
// The burst of small rings the built-in skin throws around a Meh, Ok or Good hit. Its random
// numbers come from a generator seeded by the judgement itself, so a burst is the same on every
// frame and in every run.

#include "quillon/game/game_model.hpp"
#include "quillon/lib/colour.hpp"

#include <array>
#include <cstdint>

namespace quillon::scene {

// A linear congruential generator with Knuth's MMIX constants; each draw is 0..1.
class Mmix {
public:
    explicit Mmix(std::uint64_t seed) : state_(seed) {}
    double next() {
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<double>(state_ >> 33) / 2147483647.0;
    }
    std::uint64_t state() const { return state_; }

private:
    std::uint64_t state_;
};

// The seed of a burst: the time in µs, x and y, truncated (negative and NaN give 0) and mixed.
std::uint64_t particle_seed(double time, float x, float y);
// The seed of a skin miss image's tilt: the whole milliseconds times the golden ratio constant.
std::uint64_t miss_tilt_seed(double time);

struct ParticleRing {
    Vec2 offset;        // from the hit position, osu! pixels before the object scale
    float radius = 0;   // osu! pixels before the object scale
    Colour colour;      // alpha included
};

inline constexpr std::size_t max_particle_rings = 4;

// The rings of the mark's burst at t: none for nested parts, misses, Great and Perfect, and
// outside the first second. Returns how many of `out` are filled.
std::size_t hit_particle_burst(const JudgementMark& mark, double t, std::array<ParticleRing, max_particle_rings>& out);

} // namespace quillon::scene
