/*
 * Draws from back to front: the grey ring, the grade band inside it, the accuracy fill over the
 * ring, the badges around it and the grade letter in the middle. Fractions from 0 to 1 become
 * angles that start at the top and run clockwise, in degrees for the arcs and in radians for the
 * fill and the badges. The fill follows shown_accuracy, whereas the badges depend on the grade
 * result and the hidden flag.
 */
#include "quillon/results/ring.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace quillon::results {

namespace {

constexpr float radius = 115.0f;
constexpr double degrees = std::numbers::pi / 180.0;

struct Segment {
    double from, to;
    Grade grade;
};
constexpr std::array<Segment, 6> segments{{{0, 0.7, Grade::D},
                                           {0.7, 0.8, Grade::C},
                                           {0.8, 0.9, Grade::B},
                                           {0.9, 0.95, Grade::A},
                                           {0.95, 0.99, Grade::S},
                                           {0.99, 1.0, Grade::SS}}};

// A badge's place on the ring is not where its grade starts: the S segment starts at 0.95, but its
// badge sits at 0.96.
struct Badge {
    double at;
    Grade grade;
};
constexpr std::array<Badge, 6> badges{{{0.65, Grade::D},
                                       {0.75, Grade::C},
                                       {0.85, Grade::B},
                                       {0.9125, Grade::A},
                                       {0.96, Grade::S},
                                       {1.0, Grade::SS}}};

// The fill runs from cyan at the top of the ring to pale green at its bottom.
Colour fill_colour(float y, float top) {
    const float t = std::clamp((y - top) / (2 * radius), 0.0f, 1.0f);
    return {0.4862745f + 0.2431373f * t, 0.9647059f + 0.0352941f * t, 1.0f - 0.3372549f * t, 1.0f};
}

} // namespace

void draw_ring(const PanelDraw& draw, GradeResult grade, double accuracy, bool hidden, float centre_y) {
    const Point c{200.0f, centre_y};
    DrawBatch& batch = draw.batch;
    const float s = draw.s;

    const Colour back = rgb(0x2F2F2F, 0.5f);
    batch.ring(draw.px(c), radius * s, 0.21f * radius * s, back, back, false);

    constexpr float band_thickness = 0.05f * 89.5f;
    constexpr float band = 89.5f - 0.5f * band_thickness;
    for (const Segment& seg : segments) {
        // Subtracting 450 is a full turn plus 90 degrees, which puts 0 at the top. The degree
        // taken off each end leaves gaps; the narrowest arc, SS, keeps 3.6 - 2 = 1.6 degrees.
        const double start = 360.0 * seg.from + 1.0 - 450.0;
        const double end = 360.0 * seg.to - 1.0 - 450.0;
        if (end - start <= 0.05) continue;
        batch.arc(draw.px(c), band * s, band_thickness * s, static_cast<float>(start), static_cast<float>(end),
                  grade_colour(seg.grade), false);
    }

    const double f = shown_accuracy(accuracy, grade);
    const float top = c.y - radius;
    auto at = [&](double angle, float r) {
        return Point{c.x + r * static_cast<float>(std::cos(angle)), c.y + r * static_cast<float>(std::sin(angle))};
    };
    // The slice count is fixed and f scales the slices: at f = 0.8 each spans 3 degrees. A slice
    // ends at the angle where the next one starts, so no gap opens.
    for (int i = 0; i < 96; ++i) {
        const double a0 = (f * i / 96.0 * 360.0 - 450.0) * degrees;
        const double a1 = (f * (i + 1) / 96.0 * 360.0 - 450.0) * degrees;
        const std::array<Point, 4> corners{at(a0, 0.8f * radius), at(a0, radius), at(a1, radius),
                                           at(a1, 0.8f * radius)};
        std::array<Colour, 4> colours;
        std::array<Point, 4> pixels;
        for (std::size_t k = 0; k < 4; ++k) {
            colours[k] = fill_colour(corners[k].y, top);
            pixels[k] = draw.px(corners[k]);
        }
        batch.quad(pixels, colours, false);
    }

    for (const Badge& badge : badges) {
        Grade g = badge.grade;
        if (hidden && g == Grade::S) g = Grade::SilverS;
        if (hidden && g == Grade::SS) g = Grade::SilverSS;
        // Relies on the order of the Grade values, and compares after the silver swap.
        if (g > grade.grade) continue;
        if (badge.grade == Grade::S && grade.held_back) continue;
        // Matches the angle of the fill: 0.75 gives -180 degrees, the left side. The badges lie on
        // an ellipse with half axes 135 and 130.
        const double a = ((1.0 - badge.at) * -360.0 - 90.0) * degrees;
        const Point p{200.0f + 135.0f * static_cast<float>(std::cos(a)),
                      c.y + 130.0f * static_cast<float>(std::sin(a))};
        Colour glow = grade_colour(g);
        glow.a = 0.18f;
        draw.glow(p, 16, glow);
        draw.rounded_rect(p, {28, 14}, 7, grade_colour(g));
        // The letter colour is looked up by the unswapped grade, so a silver badge shares it with
        // the ordinary one.
        draw.text(FontFace::Exo2Bold, grade_letters(g), p, 10, badge_letter_colour(badge.grade), -0.5f);
        ++draw.counts.grade_badges;
    }

    Colour glow = grade_colour(grade.grade);
    glow.a = 0.3f;
    draw.glow(c, 95, glow);
    draw.text(FontFace::Display, grade_letters(grade.grade), c, 76, white, -15);
}

} // namespace quillon::results
