/*
 * Maps each judgement result to the text of its enumerator through a plain switch, keeping no
 * state.
 */
#include "pellory/hit_result.hpp"

namespace pellory {

std::string_view name(HitResult result) {
    switch (result) {
    case HitResult::None: return "None";
    case HitResult::Miss: return "Miss";
    case HitResult::Meh: return "Meh";
    case HitResult::Ok: return "Ok";
    case HitResult::Good: return "Good";
    case HitResult::Great: return "Great";
    case HitResult::Perfect: return "Perfect";
    case HitResult::LargeTickMiss: return "LargeTickMiss";
    case HitResult::LargeTickHit: return "LargeTickHit";
    case HitResult::SmallTickMiss: return "SmallTickMiss";
    case HitResult::SmallTickHit: return "SmallTickHit";
    case HitResult::SliderTailHit: return "SliderTailHit";
    case HitResult::SmallBonus: return "SmallBonus";
    case HitResult::LargeBonus: return "LargeBonus";
    case HitResult::IgnoreMiss: return "IgnoreMiss";
    case HitResult::IgnoreHit: return "IgnoreHit";
    }
    // Reached by a byte outside 0 to 15 cast to HitResult, such as not_judged. With no default
    // above, compilers that check switches can point out a newly added result without a name.
    return "";
}

} // namespace pellory
