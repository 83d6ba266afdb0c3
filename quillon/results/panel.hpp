#pragma once
// The results panel: the summary of the automatic play drawn over the faded-out gameplay. It
// reads the model and keeps nothing between frames.

#include "quillon/draw/draw_batch.hpp"
#include "quillon/game/game_model.hpp"
#include "quillon/lib/texture_atlas.hpp"
#include "quillon/results/counts.hpp"
#include "quillon/results/grade.hpp"
#include "quillon/results/mod_row.hpp"
#include "quillon/results/panel_draw.hpp"
#include "quillon/results/right_column.hpp"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace quillon::results {

struct ResultsOptions {
    const GameModel& model;
    bool alternate_score = false;   // the second score total in place of the first
    bool blurred_backdrop = false;  // the blurred background first, when the atlas holds it
    bool avatar = false;            // the avatar image in place of the initial
};

// The frame in pixels and the layout scale.
struct PanelGeometry {
    float width = 0;
    float height = 0;
    float scale = 0;
};

// The left column's texts and the vertical places of everything in it, in layout units.
struct PanelLayout {
    std::string_view title;
    std::string_view artist;
    std::string_view difficulty;
    std::string score;
    std::string star;
    std::vector<ModEntry> mods;
    GradeResult grade;
    float title_y = 0;
    float artist_y = 0;
    float ring_centre_y = 0;
    float score_y = 0;
    float row_y = 0;        // the star badge and the mod icons
    float row_height = 0;   // 40 with mods, else 22
    float difficulty_y = 0;
    float mapper_y = 0;
    float boxes_top = 0;
    float first_row_top = 0;
    float second_row_top = 0;
    bool second_row = false;
};

PanelLayout layout_panel(const PanelDraw& draw, const ResultsOptions& options);

// The star badge's left edge and width for a star text `w` units wide and `mods` icons.
struct StarRow {
    float left = 0;
    float badge_width = 0;
    float slot = 0;
};
StarRow star_row(float star_width, std::size_t mods);

// The star glyph's ten corners around its centre (tips 4.2 units out, the top one straight up),
// in the order the polygon is filled in.
std::array<Point, 10> star_outline(Point centre);

// Appends the panel; the left column's parts are counted into `counts`, and the right column's
// boxes and heatmap cells returned.
ColumnCounts draw(const ResultsOptions& options, const TextureAtlas& atlas, const PanelGeometry& geometry,
                  DrawBatch& batch, ResultsCounts& counts);

} // namespace quillon::results
