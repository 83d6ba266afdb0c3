#pragma once
// What the left column of one results panel drew, by kind, for the inspection tool and the
// tests; the right column's boxes and heatmap cells are counted beside it.

#include <cstdint>

namespace quillon::results {

struct ResultsCounts {
    std::uint32_t backdrop = 0;     // the blurred image and the footer band
    std::uint32_t stat_boxes = 0;   // the three statistic boxes
    std::uint32_t judgement_boxes = 0;  // the boxes of the judgement rows
    std::uint32_t grade_badges = 0;
    std::uint32_t mod_icons = 0;
    std::uint32_t played_on = 0;

    friend bool operator==(const ResultsCounts&, const ResultsCounts&) = default;
};

} // namespace quillon::results
