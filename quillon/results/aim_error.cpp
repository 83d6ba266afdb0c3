/*
 * Turns judged clicks into a small heat map around a target. Each click is placed relative to its
 * object, scaled by the object's radius and rotated so that the movement from the previous
 * position points to the upper right. The cells are counted together with the highest count, and
 * that peak then sets the brightness of each dot when the grid is drawn. Records without a
 * previous position have no direction and are left out.
 */
#include "quillon/results/aim_error.hpp"

#include "platform/sys/num.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quillon::results {

namespace {

// A click exactly one radius from the object lands 12.8 cells from the centre.
constexpr double cells_per_radius = 16.0 * 0.8;
// Slightly more than the 12.8 of one radius; cells beyond it are drawn as crosses instead of dots.
constexpr double inner_limit = 13.2;  // cells from the grid's centre
constexpr Colour face_colour{0.1254902f, 0.1490196f, 0.1411765f, 1};
constexpr Colour dot_colour{0.4f, 1.0f, 0.8f, 1};
constexpr Colour outer_cross_colour{1.0f, 0.4f, 0.4f, 0.8f};

// Rounds to the nearest cell instead of cutting off, so the middle cell reaches equally far to
// both sides of the object.
int grid_index(double v) { return lumo::saturating_cast<int>(lumo::round_half_away(v)); }

} // namespace

std::optional<AimCell> aim_cell(const JudgementRecord& record) {
    if (!record.previous_position) return std::nullopt;
    const Vec2 o = record.object_position, h = record.click_position, p = *record.previous_position;
    // Screen y grows downwards: the differences are taken upwards.
    const double a1 = std::atan2(static_cast<double>(o.y - h.y), static_cast<double>(h.x - o.x));
    const double a2 = std::atan2(static_cast<double>(o.y - p.y), static_cast<double>(p.x - o.x));
    // Only the angle between click and previous position matters, so the direction of travel on
    // the screen drops out. The quarter of pi turns the result onto the diagonal.
    const double theta = a2 - a1 - std::numbers::pi / 4;
    const float dx = h.x - o.x, dy = h.y - o.y;
    // The minus sign puts clicks on the far side from the previous position at the upper right.
    // With the previous position to the left and a click one radius to the right, theta is 3/4 pi
    // and d is -1, which gives column 25 and row 7.
    const double d = -static_cast<double>(std::sqrt(dx * dx + dy * dy)) / static_cast<double>(record.radius);
    const int column = grid_index(std::cos(theta) * d * cells_per_radius + 16);
    const int row = grid_index(std::sin(theta) * d * cells_per_radius + 16);
    // A click too far out is dropped, not moved to the border cell, so the edges do not collect
    // misses.
    if (column < 0 || column >= aim_grid_side || row < 0 || row >= aim_grid_side) return std::nullopt;
    return AimCell{row, column};
}

AimErrorGrid aim_error_grid(std::span<const JudgementRecord> records) {
    AimErrorGrid grid;
    for (const JudgementRecord& r : records) {
        const auto cell = aim_cell(r);
        if (!cell) continue;
        std::uint32_t& n = grid.counts[cell->row * aim_grid_side + cell->column];
        ++n;
        // Kept up to date with each hit, so no second pass over the cells is needed. It stays 0
        // when nothing was counted.
        grid.peak = std::max(grid.peak, n);
    }
    return grid;
}

AimCellLook aim_cell_look(int row, int column, std::uint32_t count, std::uint32_t peak) {
    // Cell centres against the grid's centre: column 16 gives 0.
    const double dx = column + 0.5 - 16.5, dy = row + 0.5 - 16.5;
    if (std::sqrt(dx * dx + dy * dy) > inner_limit) return {true, outer_cross_colour};
    // Keeps the division below from meeting a peak of 0.
    const double peak1 = peak < 2 ? 1.0 : static_cast<double>(peak);
    const double n = static_cast<double>(count);
    // A fifth of the value comes from the count itself, full from 10 hits on, and the rest from
    // its share of the peak. One hit with a peak of 4 gives 0.02 + 0.2 = 0.22.
    const double v = std::clamp(std::min(n / 10.0, 1.0) * 0.2 + n * 0.8 / peak1, 0.0, 1.0);
    // Rises steeply at first, so rare cells stay visible: 0.22 becomes about 0.71 and an alpha of
    // about 0.75.
    const double e5 = 1 + std::pow(v - 1, 5);
    const auto alpha = static_cast<float>(std::min(e5 / 0.95, 1.0));
    if (!(e5 > 0.95)) return {false, {dot_colour.r, dot_colour.g, dot_colour.b, alpha}};
    // Alpha is full from 0.95 on, and the rest of the range brightens the colour instead. At 0.95
    // m is 0 and the colour equals dot_colour, so there is no jump; at 1 the red has risen from
    // 0.4 to 0.43. The factors 0.4 and 0.8 repeat dot_colour and must change with it.
    const double m = std::min(e5 - 0.95, 1.0) * 0.5;
    const double k = 1 + m / 2;
    return {false,
            {static_cast<float>(std::min(0.4 * k + m, 1.0)), static_cast<float>(std::min(k + m, 1.0)),
             static_cast<float>(std::min(0.8 * k + m, 1.0)), alpha}};
}

std::uint32_t draw_aim_error(const PanelCanvas& canvas, Point centre, float size,
                             std::span<const JudgementRecord> records, bool labels) {
    const float cx = centre.x, cy = centre.y;
    const float r = 0.4f * size;
    // Half of size along a diagonal, so the lines run past the rim at 0.4 of size.
    const float e = 0.35355339f * size;

    // The target: its face, rim, the approach diagonal, the cross diagonal and the plus mark
    // where the approach points.
    canvas.disc(centre, r, face_colour);
    canvas.ring(centre, r, 2, white);
    canvas.line({cx - e, cy + e}, {cx + e, cy - e}, 2, white);
    canvas.line({cx - e, cy - e}, {cx + e, cy + e}, 2, {1, 1, 1, 0.6f});
    canvas.line({cx + e - 5, cy - e}, {cx + e + 5, cy - e}, 2, white);
    canvas.line({cx + e, cy - e - 5}, {cx + e, cy - e + 5}, 2, white);

    const AimErrorGrid grid = aim_error_grid(records);
    const float c = size / aim_grid_side;
    const float left = cx - size / 2, top = cy - size / 2;
    std::uint32_t drawn = 0;
    for (int row = 0; row < aim_grid_side; ++row) {
        for (int column = 0; column < aim_grid_side; ++column) {
            const std::uint32_t n = grid.at(row, column);
            // Past this point the peak is at least 1.
            if (n == 0) continue;
            const Point p{left + c * (static_cast<float>(column) + 0.5f), top + c * (static_cast<float>(row) + 0.5f)};
            const AimCellLook look = aim_cell_look(row, column, n, grid.peak);
            if (look.cross) {
                // Half of the diagonal's extent per axis, which makes each arm 0.28 of a cell
                // long.
                const float q = 0.28f * c * std::numbers::sqrt2_v<float> / 2;
                canvas.line({p.x - q, p.y - q}, {p.x + q, p.y + q}, 0.8f, look.colour);
                canvas.line({p.x - q, p.y + q}, {p.x + q, p.y - q}, 0.8f, look.colour);
            } else {
                canvas.disc(p, c / 2, look.colour);
            }
            ++drawn;
        }
    }

    if (labels) {
        const float h_over = canvas.ink_height(FontFace::Exo2SemiBold, "Overshoot", 12);
        const float h_under = canvas.ink_height(FontFace::Exo2SemiBold, "Undershoot", 12);
        canvas.text_left(FontFace::Exo2SemiBold, "Overshoot", {cx + e + 2, cy - e - 2 - h_over / 2}, 12, white);
        canvas.text_right(FontFace::Exo2SemiBold, "Undershoot", {cx - e - 2, cy + e + 2 + h_under / 2}, 12, white);
    }
    // The number of cells marked, not of clicks: several hits in one cell count once.
    return drawn;
}

} // namespace quillon::results
