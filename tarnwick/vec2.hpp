/*
 * Plain value type with componentwise arithmetic, usable in constant expressions except where a
 * square root is needed.
 */
#pragma once
// A point or offset on the playfield, in f32 osu! pixels.

#include <cmath>

namespace tarnwick {

struct Vec2 {
    float x = 0.0f;
    float y = 0.0f;

    friend constexpr Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
    friend constexpr Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
    friend constexpr Vec2 operator*(Vec2 a, float s) { return {a.x * s, a.y * s}; }
    friend constexpr Vec2 operator*(float s, Vec2 a) { return {a.x * s, a.y * s}; }
    friend constexpr Vec2 operator/(Vec2 a, float s) { return {a.x / s, a.y / s}; }
    // Compares components exactly, without tolerance: a NaN component makes a vector unequal even
    // to itself.
    friend constexpr bool operator==(Vec2, Vec2) = default;

    // Enough for comparing lengths, and it spares the square root.
    constexpr float length_squared() const { return x * x + y * y; }
    float length() const { return std::sqrt(length_squared()); }
};

inline float distance(Vec2 a, Vec2 b) { return (b - a).length(); }

} // namespace tarnwick
