/*
 * Draws the whole results panel for one frame: backdrop, header cards, then the left column from
 * the ring down to the judgement rows, and finally the right column. layout_panel measures the
 * texts and fixes the vertical places before any of them is drawn, so text sizes and spacings must
 * agree between measuring and drawing. Places are in layout units and PanelDraw turns them into
 * pixels. The star row is the one part whose horizontal places depend on its content, through
 * star_row.
 */
#include "quillon/results/panel.hpp"

#include "quillon/lib/atlas_key.hpp"
#include "quillon/results/panel_text.hpp"
#include "quillon/results/played_on.hpp"
#include "quillon/results/right_column.hpp"
#include "quillon/results/ring.hpp"
#include "quillon/results/spectrum_colour.hpp"
#include "quillon/results/stat_boxes.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace quillon::results {

namespace {

constexpr float column_x = 200.0f;
constexpr float ring_height = 230.0f;

// Stops a negative measured height from pulling the items below it upwards.
float positive(float v) { return std::max(v, 0.0f); }

std::string_view shown_name(const GameModel& model) {
    return model.player_name.empty() ? std::string_view{"osu!"} : std::string_view{model.player_name};
}

void draw_backdrop(const PanelDraw& draw, const ResultsOptions& options, const PanelGeometry& geometry,
                   float width_units) {
    if (options.blurred_backdrop) {
        const AtlasKey key = AtlasKey::of(AtlasKeyKind::BackgroundBlurred);
        // Without the region in the atlas the image is skipped and not counted, but the footer
        // band is still drawn.
        if (const AtlasRegion* r = draw.atlas.region(key)) {
            const float rw = r->x1 - r->x0, rh = r->y1 - r->y0;
            const float kx = geometry.width / rw, ky = geometry.height / rh;
            // The larger ratio makes the image cover the frame and keeps its proportions. A 1000 ×
            // 1000 region in a 1920 × 1080 frame is scaled by 1.92, so it overhangs equally at the
            // top and bottom.
            float k = std::max(kx, ky);
            if (std::isnan(k)) k = kx;
            draw.batch.sprite(draw.atlas, key, {geometry.width / 2, geometry.height / 2}, {rw * k, rh * k}, 0,
                              {0.5f, 0.5f, 0.5f, 1}, false, 0, 0, 0, 1, 1);
            ++draw.counts.backdrop;
        }
    }
    const Colour band = rgb(0x333333);
    draw.batch.quad({draw.px({0, 718}), draw.px({width_units, 718}), draw.px({width_units, 768}), draw.px({0, 768})},
                    {band, band, band, band}, false);
    ++draw.counts.backdrop;
}

void draw_header(const PanelDraw& draw, const ResultsOptions& options) {
    // Rectangles are given by centre and size. The name plate ends at 112.5, exactly where the
    // 586-unit card begins, and the avatar's square is drawn after both so that it lies over the
    // plate.
    draw.rounded_rect({column_x, 86}, {360, 53}, 20, rgb(0x444444), rgb(0x333333));
    draw.rounded_rect({column_x, 405.5f}, {360, 586}, 20, rgb(0x555555), rgb(0x333333));
    draw.rounded_rect({column_x, 405.5f}, {360, 586}, 20, rgb(0xFFFFFF, 0.28f), rgb(0x444444, 0));
    draw.rounded_rect({column_x, 49}, {80, 80}, 20, rgb(0x6B6B7A), rgb(0x3A3A44));
    if (options.avatar) {
        draw.batch.sprite(draw.atlas, AtlasKey::of(AtlasKeyKind::Avatar), draw.px({column_x, 49}), draw.px({80, 80}),
                          0, white, false, 0, 0, 0, 1, 1);
    } else {
        const std::string initial = initial_letter(options.model.player_name);
        draw.text(FontFace::Exo2Bold, initial, {column_x, 49}, 34, rgb(0xFFFFFF, 0.85f));
    }
    const std::string_view name = shown_name(options.model);
    const float h = positive(draw.ink_height(FontFace::Exo2SemiBold, name, 16));
    // The name hangs from y = 93 by its own ink height, which keeps it clear of the avatar square
    // ending at 89.
    draw.text(FontFace::Exo2SemiBold, name, {column_x, 93 + (h + 3.2f) / 2}, 16, white);
}

// The star glyph's and text's colour: dark on the light badges, gold and then the high spectrum
// on the dark ones.
Colour star_ink(double rating) {
    if (rating < 6.5) return {0, 0, 0, 0.75f};
    if (rating < 9) return rgb(0xFFD966);
    return spectrum_colour(high_star_spectrum(), rating);
}

void draw_star_and_mods(const PanelDraw& draw, const PanelLayout& layout, double rating) {
    // Size and letter spacing must be the same as in the draw call below, or the badge won't fit
    // its text.
    const float w = draw.measure(FontFace::Exo2Bold, layout.star, 14.4f, -1.4f).width;
    const StarRow row = star_row(w, layout.mods.size());
    const Colour badge = spectrum_colour(star_spectrum(), rating);
    draw.rounded_rect({row.left + row.badge_width / 2, layout.row_y}, {row.badge_width, 22}, 11, badge);

    const Colour ink = star_ink(rating);
    std::array<Point, 10> star = star_outline({row.left + 16, layout.row_y});
    for (Point& p : star) p = draw.px(p);
    draw.batch.polygon(star, ink, false);
    // From the left the badge holds 12 units of padding, 8 for the star, 3 of space, the text and
    // 12 more of padding. star_row adds the same 23 and 12, so change them together. The text is
    // centred in at least 25 units, which keeps short ratings from shrinking the badge.
    draw.text(FontFace::Exo2Bold, layout.star, {row.left + 12 + 8 + 3 + std::max(w, 25.0f) / 2, layout.row_y + 0.8f},
              14.4f, ink, -1.4f);

    // Icons are 40 wide with 5 between them, hence the step of 45; star_row reserves its width
    // from the same numbers.
    const float x0 = row.left + row.slot + 5;
    for (std::size_t i = 0; i < layout.mods.size(); ++i) {
        const ModEntry& mod = layout.mods[i];
        const Point centre = draw.px({x0 + 20 + 45 * static_cast<float>(i), layout.row_y});
        const Colour tint = rgb(mod.colour);
        draw.batch.sprite(draw.atlas, AtlasKey::of(AtlasKeyKind::ModIconBg), centre, draw.px({40, 29.62963f}), 0,
                          tint, false, 0, 0, 0, 1, 1);
        // The glyph goes over its background in a tenth of the same tint, so it reads as a dark
        // shape on the mod's colour.
        draw.batch.sprite(draw.atlas, AtlasKey::mod_icon(mod.icon), centre, draw.px({38.814816f, 27.259258f}), 0,
                          {0.1f * tint.r, 0.1f * tint.g, 0.1f * tint.b, 1}, false, 0, 0, 0, 1, 1);
        ++draw.counts.mod_icons;
    }
}

void draw_mapper(const PanelDraw& draw, std::string_view creator, float y) {
    // The two parts use different fonts, so each is measured by itself and the joined width is
    // centred on the column.
    const float a = draw.measure(FontFace::Exo2Regular, "mapped by ", 12).width;
    const float b = draw.measure(FontFace::Exo2SemiBold, creator, 12).width;
    const float left = column_x - (a + b) / 2;
    const Colour grey = rgb(0xDDDDDD);
    draw.text(FontFace::Exo2Regular, "mapped by ", {left + a / 2, y}, 12, grey);
    draw.text(FontFace::Exo2SemiBold, creator, {left + a + b / 2, y}, 12, grey);
}

} // namespace

std::array<Point, 10> star_outline(Point centre) {
    // The polygon is filled as a fan from its first point, so the list starts at an inner corner:
    // every inner corner sees the whole star, where a fan from a tip would also fill the notches
    // beside it and darken the overlaps.
    std::array<Point, 10> star;
    for (std::size_t k = 0; k < star.size(); ++k) {
        // Odd numbers are inner corners and even ones tips. The shift by one makes the list start
        // at corner 1, at -54 degrees and 1.89 units out, and end at the top tip.
        const std::size_t i = (k + 1) % star.size();
        const double a = -std::numbers::pi / 2 + std::numbers::pi * static_cast<double>(i) / 5;
        const float r = i % 2 == 0 ? 4.2f : 4.2f * 0.45f;
        star[k] = {centre.x + r * static_cast<float>(std::cos(a)), centre.y + r * static_cast<float>(std::sin(a))};
    }
    return star;
}

StarRow star_row(float star_width, std::size_t mods) {
    const float bw = std::max(star_width, 25.0f) + 23 + 12;
    const float slot = bw + 5;
    const float n = static_cast<float>(mods);
    // For a text 30 wide and two mods, the badge is 65, the slot 70 and the mods take 90. The row
    // then starts at 200 - 80 = 120 and its last icon ends at 280, even on both sides of the
    // column's centre.
    const float mw = mods == 0 ? 0.0f : n * 40 + (n - 1) * 5 + 5;
    return {column_x - (mw + slot) / 2, bw, slot};
}

// Works in two passes: first it prepares the texts and measures their heights to find how much
// room is left over, then it walks y down the card and places each item. It draws nothing itself.
PanelLayout layout_panel(const PanelDraw& draw, const ResultsOptions& options) {
    const GameModel& model = options.model;
    PanelLayout out;
    out.title = fit_text(draw.font(FontFace::Exo2SemiBold), 20, model.metadata.title);
    out.artist = fit_text(draw.font(FontFace::Exo2SemiBold), 14, model.metadata.artist);
    out.difficulty = fit_text(draw.font(FontFace::Exo2SemiBold), 16, model.metadata.version);
    out.score = score_text(options.alternate_score ? model.classic_score : model.standardised_score);
    out.star = star_text(model.star_rating);
    out.mods = mod_entries(model.display_mods);
    out.grade = grade_of(model.accuracy, model.result_counts, model.display_mods.hidden);
    out.second_row = !second_judgement_row(model).empty();

    const float h_title = positive(draw.ink_height(FontFace::Exo2SemiBold, out.title, 20)) + 4;
    const float h_artist = positive(draw.ink_height(FontFace::Exo2SemiBold, out.artist, 14)) + 2.8f;
    const float h_score = positive(draw.ink_height(FontFace::Exo2SemiBold, out.score, 60)) + 12 + 5;
    const float h_mods = out.mods.empty() ? 22.0f : 40.0f;
    const float h_diff = positive(draw.ink_height(FontFace::Exo2SemiBold, out.difficulty, 16)) + 3.2f;
    const std::string_view creator = model.metadata.creator;
    const float h_mapper =
        creator.empty()
            ? 0.0f
            : positive(draw.ink_height(FontFace::Exo2Regular, fmt::format("mapped by {}", creator), 12)) + 2.4f;
    // One digit stands for the text of all boxes, so their height doesn't change with the values
    // shown.
    const float h0 = positive(draw.ink_height(FontFace::Exo2Regular, "0", 20));
    const float h_box = h0 + 4 + 12 + 2;
    const float boxes = h_box * (out.second_row ? 3.0f : 2.0f);
    const float total = h_title + h_artist + ring_height + h_score + h_mods + h_diff + h_mapper + boxes + 10;
    // The card's leftover height goes first to the gap above the ring, up to 40 units, and the
    // rest to the space above the boxes. A total of 520 leaves 46, giving a gap of 40 and a spare
    // of 6. The lower limits of 6 and 4 hold even when nothing is left, so tall content runs
    // further down instead of closing up.
    const float free = std::max(566 - total, 0.0f);
    const float gap = std::clamp(free, 6.0f, 40.0f);
    const float spare = std::clamp(free - gap, 4.0f, 20.0f);

    // Ten units below the top edge of the card, which is at 112.5.
    float y = 122.5f;
    out.title_y = y + h_title / 2;
    y += h_title;
    out.artist_y = y + h_artist / 2;
    // An empty artist isn't drawn, so the ring moves up into its place.
    if (!out.artist.empty()) y += h_artist;
    const float ring_top = y + gap;
    out.ring_centre_y = ring_top + ring_height / 2;
    // The last 5 units of h_score are space below the digits and are left out when centring them.
    out.score_y = ring_top + ring_height + (h_score - 5) / 2;
    y = ring_top + ring_height + h_score;
    out.row_y = y + h_mods / 2;
    out.row_height = h_mods;
    y += h_mods;
    out.difficulty_y = y + h_diff / 2;
    y += h_diff;
    out.mapper_y = y + h_mapper / 2;
    y += h_mapper;
    out.boxes_top = y + spare;
    // The distance from the top of one row of boxes to the next. The second row's place is set
    // even when that row is empty.
    const float d = h0 + 4 + 14 + 5;
    out.first_row_top = out.boxes_top + d;
    out.second_row_top = out.boxes_top + 2 * d;
    return out;
}

ColumnCounts draw(const ResultsOptions& options, const TextureAtlas& atlas, const PanelGeometry& geometry,
                  DrawBatch& batch, ResultsCounts& counts) {
    // A frame with no area has no layout unit to lay the panel out in.
    if (!(geometry.scale > 0) || !(geometry.width > 0) || !(geometry.height > 0)) return {};
    // The helpers add to the caller's counts through this object. Nothing here resets them, so
    // they continue from the values passed in.
    const PanelDraw draw{batch, atlas, geometry.scale, counts};
    const GameModel& model = options.model;
    const float width_units = geometry.width / geometry.scale;

    // The backdrop is appended first and the header cards next, so that the column's texts and
    // boxes lie on top of them.
    draw_backdrop(draw, options, geometry, width_units);
    draw_header(draw, options);
    if (model.played_at) {
        draw.text(FontFace::Exo2SemiBold, played_on_text(*model.played_at), {column_x, 684.5f}, 10, white);
        ++counts.played_on;
    }

    const PanelLayout layout = layout_panel(draw, options);
    draw.text(FontFace::Exo2SemiBold, layout.title, {column_x, layout.title_y}, 20, white);
    if (!layout.artist.empty()) draw.text(FontFace::Exo2SemiBold, layout.artist, {column_x, layout.artist_y}, 14, white);
    draw_ring(draw, layout.grade, model.accuracy, model.display_mods.hidden, layout.ring_centre_y);
    draw.text(FontFace::Exo2Light, layout.score, {column_x, layout.score_y}, 60, white, -5);
    draw_star_and_mods(draw, layout, model.star_rating);
    draw.text(FontFace::Exo2SemiBold, layout.difficulty, {column_x, layout.difficulty_y}, 16, white);
    if (!model.metadata.creator.empty()) draw_mapper(draw, model.metadata.creator, layout.mapper_y);

    stat_boxes(draw, model, layout.boxes_top);
    stat_row(draw, first_judgement_row(model), layout.first_row_top);
    stat_row(draw, second_judgement_row(model), layout.second_row_top);

    // The right column takes the frame's width in layout units, because its space depends on the
    // frame's shape as well as its scale.
    return draw_right_column(draw.canvas(), model, width_units);
}

} // namespace quillon::results
