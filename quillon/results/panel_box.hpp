#pragma once
// The framed box every right-column panel of the results sits in: a body, a header band with
// the title, and a shade along the bottom.

#include "quillon/results/panel_canvas.hpp"

#include <string_view>

namespace quillon::results {

// A panel's content area, layout units.
struct ContentRect {
    float x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const ContentRect&, const ContentRect&) = default;
};

// Draws the box of a panel with its top-left corner at (x, y) and gives where its content goes.
ContentRect panel_box(const PanelCanvas& canvas, float x, float y, float width, float height,
                      std::string_view title);

} // namespace quillon::results
