/*
 * Draws three overlapping rounded rectangles and a title, back to front, then returns the
 * rectangle left for the content.
 */
#include "quillon/results/panel_box.hpp"

namespace quillon::results {

ContentRect panel_box(const PanelCanvas& canvas, float x, float y, float width, float height,
                      std::string_view title) {
    const float bw = width - 10, left = x + 5, top = y + 5;
    const float cx = left + bw / 2;
    const float body_h = height + 59;
    canvas.rounded_rect({cx, top + body_h / 2}, {bw, body_h}, 20, rgb(0x404040, 0.8f), rgb(0x2E2E2E, 0.95f));
    canvas.rounded_rect({cx, top + 15}, {bw, 30}, 20, rgb(0x404040, 1), rgb(0x404040, 0));
    canvas.rounded_rect({cx, top + body_h - 10}, {bw, 20}, 20, rgb(0x2E2E2E, 0), rgb(0x2E2E2E, 1));
    canvas.text_left(FontFace::Exo2Bold, title, {left + 12, top + 19}, 16, {1, 1, 1, 1});
    // The content starts 17 units inside the drawn box on the left and ends 17 short of its right
    // and bottom edges.
    return {x + 22, y + 47, width - 44, height};
}

} // namespace quillon::results
