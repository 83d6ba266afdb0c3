#pragma once
// The result of one judgement, with the classes the judge, score and health sort results into.

#include <cstdint>
#include <string_view>

namespace pellory {

enum class HitResult : std::uint8_t {
    None = 0,
    Miss = 1,
    Meh = 2,
    Ok = 3,
    Good = 4,
    Great = 5,
    Perfect = 6,
    LargeTickMiss = 7,
    LargeTickHit = 8,
    SmallTickMiss = 9,
    SmallTickHit = 10,
    SliderTailHit = 11,
    SmallBonus = 12,
    LargeBonus = 13,
    IgnoreMiss = 14,
    IgnoreHit = 15,
};

// Stored results hold this until they are judged; it is not a HitResult value.
inline constexpr std::uint8_t not_judged = 255;

constexpr std::uint8_t to_byte(HitResult r) { return static_cast<std::uint8_t>(r); }

// The variant name ("SliderTailHit"); "" for bytes that are no result.
std::string_view name(HitResult result);

// None, Miss, LargeTickMiss, SmallTickMiss and IgnoreMiss are not hits.
constexpr bool is_miss_like(HitResult r) {
    return r == HitResult::None || r == HitResult::Miss || r == HitResult::LargeTickMiss ||
           r == HitResult::SmallTickMiss || r == HitResult::IgnoreMiss;
}
constexpr bool is_hit(HitResult r) { return !is_miss_like(r); }
// A stored byte counts as a hit only once judged.
constexpr bool is_hit(std::uint8_t stored) {
    return stored <= to_byte(HitResult::IgnoreHit) && is_hit(static_cast<HitResult>(stored));
}

// Results that carry a timing offset on the results panel.
constexpr bool has_timing_offset(HitResult r) {
    return r == HitResult::Meh || r == HitResult::Ok || r == HitResult::Good || r == HitResult::Great ||
           r == HitResult::Perfect;
}
constexpr bool increases_combo(HitResult r) {
    return has_timing_offset(r) || r == HitResult::LargeTickHit || r == HitResult::SliderTailHit;
}
constexpr bool breaks_combo(HitResult r) { return r == HitResult::Miss || r == HitResult::LargeTickMiss; }
constexpr bool is_bonus(HitResult r) { return r == HitResult::SmallBonus || r == HitResult::LargeBonus; }
constexpr bool exempt_from_failure(HitResult r) { return is_bonus(r) || r == HitResult::IgnoreHit; }
// Miss through SliderTailHit: the results that count towards accuracy.
constexpr bool is_basic(HitResult r) {
    return to_byte(r) >= to_byte(HitResult::Miss) && to_byte(r) <= to_byte(HitResult::SliderTailHit);
}

// Accuracy value of a result and combo weight of a best result (the same table); 0 for None and
// the ignore results, which have none.
constexpr double base_value(HitResult r) {
    switch (r) {
    case HitResult::Meh: return 50;
    case HitResult::Ok: return 100;
    case HitResult::Good: return 200;
    case HitResult::Great:
    case HitResult::Perfect: return 300;
    case HitResult::LargeTickHit: return 30;
    case HitResult::SmallTickHit: return 10;
    case HitResult::SliderTailHit: return 150;
    case HitResult::SmallBonus: return 10;
    case HitResult::LargeBonus: return 50;
    default: return 0;
    }
}

} // namespace pellory
