#pragma once
// The grade of a play and the accuracy the ring shows for it.

#include "quillon/game/game_model.hpp"
#include "quillon/lib/colour.hpp"

#include <cstdint>
#include <string_view>

namespace quillon::results {

enum class Grade : std::uint8_t { D = 0, C = 1, B = 2, A = 3, S = 4, SilverS = 5, SS = 6, SilverSS = 7 };

struct GradeResult {
    Grade grade = Grade::D;
    bool held_back = false;  // an A that misses cost an S
};

// The count of the first entry for `result`, 0 when there is none.
std::uint32_t count_of(const ResultCounts& counts, std::uint8_t result);

// S from 95 %, SS only at exactly 1.0, both lowered to A by a miss; Hidden turns them silver.
// A NaN accuracy is D.
GradeResult grade_of(double accuracy, const ResultCounts& statistics, bool hidden);

// Where the ring's fill ends, as a fraction of a turn: never inside the gap at a threshold,
// short of the SS segment unless the grade is SS, and just below an S that was held back.
double shown_accuracy(double accuracy, GradeResult grade);

std::string_view grade_letters(Grade grade);
Colour grade_colour(Grade grade);
// The letter colour of a badge, by the badge's grade before the Hidden conversion.
Colour badge_letter_colour(Grade grade);

} // namespace quillon::results
