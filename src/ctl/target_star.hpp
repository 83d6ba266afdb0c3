#pragma once
// The target-star rule: which difficulty of a set to play for an optional star target. No target
// picks the highest star rating, a target below 0 the lowest, any other the nearest. A later
// difficulty wins only when strictly better, so ties go to the earliest; a star rating that is
// not a number never beats one that is.

#include <cstddef>
#include <optional>
#include <span>

namespace lumo::ctl {

// The index of the chosen difficulty among `stars` (in the set's order); none when empty.
std::optional<std::size_t> pick_by_target_star(std::span<const double> stars, std::optional<double> target);

} // namespace lumo::ctl
