#pragma once
// The accuracy heatmap: where the hits landed around their targets, turned so that the approach
// from the previous object always runs from the lower left to the upper right. A 33 × 33 grid of
// counts drawn as dots whose brightness follows the count; the results panel and the HUD's live
// aim graph both draw it.

#include "quillon/game/game_model.hpp"
#include "quillon/lib/colour.hpp"
#include "quillon/results/panel_canvas.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace quillon::results {

inline constexpr int aim_grid_side = 33;

struct AimErrorGrid {
    std::array<std::uint32_t, aim_grid_side * aim_grid_side> counts{};  // row-major, row 0 at the top
    std::uint32_t peak = 0;

    [[nodiscard]] std::uint32_t at(int row, int column) const { return counts[row * aim_grid_side + column]; }
};

struct AimCell {
    int row = 0;
    int column = 0;
};

// The cell a record falls into, or nothing when it carries no aim or lands off the grid.
std::optional<AimCell> aim_cell(const JudgementRecord& record);
AimErrorGrid aim_error_grid(std::span<const JudgementRecord> records);

// How a counted cell is drawn: a red cross outside the inner circle, else a dot of this colour.
struct AimCellLook {
    bool cross = false;
    Colour colour;
    friend bool operator==(const AimCellLook&, const AimCellLook&) = default;
};
AimCellLook aim_cell_look(int row, int column, std::uint32_t count, std::uint32_t peak);

// The map in a size × size square (layout units) centred on the point, with the words
// "Overshoot" and "Undershoot" when asked. Gives the number of cells drawn.
std::uint32_t draw_aim_error(const PanelCanvas& canvas, Point centre, float size,
                             std::span<const JudgementRecord> records, bool labels);

} // namespace quillon::results
