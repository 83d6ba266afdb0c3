#pragma once
// The grade and accuracy ring in the middle of the results panel: the grade segments, the fill up
// to the shown accuracy, a badge for every grade reached, and the big grade letter.

#include "quillon/results/grade.hpp"
#include "quillon/results/panel_draw.hpp"

namespace quillon::results {

// The ring centred on (200, centre_y), radius 115 units.
void draw_ring(const PanelDraw& draw, GradeResult grade, double accuracy, bool hidden, float centre_y);

} // namespace quillon::results
