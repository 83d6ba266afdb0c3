#pragma once
// The key of one atlas entry. Two keys are equal when their kind and payload are equal.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace quillon {

enum class AtlasKeyKind : std::uint8_t {
    Glyph = 0,
    CounterDigit = 1,
    CounterDot = 2,
    CounterPercent = 3,
    CounterX = 4,
    CursorTrail = 5,
    RepeatEdge = 6,
    ApproachCircle = 7,
    Background = 8,
    BackgroundBlurred = 9,
    Storyboard = 10,
    StoryboardForeground = 11,
    Avatar = 12,
    Skin = 13,
    ModIcon = 14,
    ModIconBg = 15,
};

struct AtlasKey {
    AtlasKeyKind kind = AtlasKeyKind::Glyph;
    std::uint8_t weight = 0;   // Glyph: the font face
    char32_t c = 0;            // Glyph: the character
    std::uint32_t number = 0;  // Glyph: em; CounterDigit: ASCII code; Skin: index; ModIcon: icon

    static constexpr AtlasKey glyph(std::uint8_t weight, char32_t c, std::uint32_t em) {
        return {AtlasKeyKind::Glyph, weight, c, em};
    }
    static constexpr AtlasKey counter_digit(std::uint8_t ascii) { return {AtlasKeyKind::CounterDigit, 0, 0, ascii}; }
    static constexpr AtlasKey skin(std::uint32_t index) { return {AtlasKeyKind::Skin, 0, 0, index}; }
    static constexpr AtlasKey mod_icon(std::uint16_t icon) { return {AtlasKeyKind::ModIcon, 0, 0, icon}; }
    static constexpr AtlasKey of(AtlasKeyKind kind) { return {kind, 0, 0, 0}; }

    friend constexpr bool operator==(const AtlasKey&, const AtlasKey&) = default;
};

// The form used in messages: CounterDigit(53), Skin(4), Glyph { weight: 1, c: 'G', em: 24 }.
std::string debug_string(const AtlasKey& key);

struct AtlasKeyHash {
    std::size_t operator()(const AtlasKey& k) const noexcept {
        std::uint64_t v = (std::uint64_t{static_cast<std::uint8_t>(k.kind)} << 56) ^
                          (std::uint64_t{k.weight} << 48) ^ (std::uint64_t{k.c} << 24) ^ k.number;
        v ^= v >> 33;
        v *= 0xff51afd7ed558ccdull;
        v ^= v >> 33;
        return static_cast<std::size_t>(v);
    }
};

} // namespace quillon
