/*
 * Turns drawing calls in layout units into batch calls in pixels by multiplying positions, sizes,
 * radii and thicknesses by s. Measuring runs the other way: a text is measured at its pixel size
 * and the result divided by s. The left and right aligned texts combine the two, taking a width in
 * units and passing a shifted centre to the centred text call.
 */
#include "quillon/results/panel_canvas.hpp"

#include "quillon/draw/text.hpp"

namespace quillon::results {

void PanelCanvas::rounded_rect(Point centre, Point size, float radius, Colour top, Colour bottom) const {
    batch.rounded_rect(px(centre), px(size), radius * s, top, bottom, false);
}

void PanelCanvas::line(Point a, Point b, float radius, Colour colour) const {
    batch.line(px(a), px(b), radius * s, colour, colour, false);
}

void PanelCanvas::disc(Point centre, float radius, Colour colour) const {
    batch.disc(px(centre), radius * s, colour, colour, false);
}

void PanelCanvas::ring(Point centre, float outer_radius, float thickness, Colour colour) const {
    batch.ring(px(centre), outer_radius * s, thickness * s, colour, colour, false);
}

float PanelCanvas::text_width(FontFace face, std::string_view text, float size) const {
    // Written as a negation so that a NaN scale also returns here; going on with 0 would divide by
    // 0.
    if (!(s > 0)) return 0;
    return measure_text(atlas.font(face), text, size * s, 0).width / s;
}

float PanelCanvas::ink_height(FontFace face, std::string_view text, float size) const {
    if (!(s > 0)) return 0;
    const TextExtent e = measure_text(atlas.font(face), text, size * s, 0);
    return (e.bottom - e.top) / s;
}

void PanelCanvas::text(FontFace face, std::string_view text, Point centre, float size, Colour colour) const {
    batch.text(atlas, atlas.font(face), text, px(centre), size * s, colour, 0, false);
}

void PanelCanvas::text_left(FontFace face, std::string_view text, Point left_middle, float size,
                            Colour colour) const {
    // Half the width turns the edge into a centre: a text 40 wide starting at 100 is centred on
    // 120.
    const float w = text_width(face, text, size);
    this->text(face, text, {left_middle.x + w / 2, left_middle.y}, size, colour);
}

void PanelCanvas::text_right(FontFace face, std::string_view text, Point right_middle, float size,
                             Colour colour) const {
    const float w = text_width(face, text, size);
    this->text(face, text, {right_middle.x - w / 2, right_middle.y}, size, colour);
}

} // namespace quillon::results
