/*
 * Lays out and draws labelled value boxes for the results panel, and builds the entries and texts
 * that go into them. Counts from the model become StatEntry rows, stat_row gives each entry an
 * equal slot, and stat_box draws the pill and then places the texts where stat_box_layout puts
 * them. Layout is measured with the same fonts, sizes and spacing that the drawing uses, so a
 * change to one has to be made in the other. Coordinates stay in layout units except in the
 * two-colour word, which writes sprites straight to the batch and multiplies by the draw scale
 * itself.
 */
#include "quillon/results/stat_boxes.hpp"

#include "pellory/hit_result.hpp"
#include "quillon/hud/number_text.hpp"
#include "quillon/lib/atlas_key.hpp"
#include "quillon/lib/utf8.hpp"
#include "quillon/results/grade.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quillon::results {

namespace {

using pellory::HitResult;
using pellory::to_byte;

constexpr std::string_view perfect_word = "PERFECT";

// Counts above 2147483647 stop there; a plain cast would turn them negative and the box would show
// a minus sign.
std::int32_t saturated(std::uint32_t n) {
    return static_cast<std::int32_t>(std::min<std::uint32_t>(n, std::numeric_limits<std::int32_t>::max()));
}

// "PERFECT" glyph by glyph, each split at the word's common ink middle: the upper part in one
// colour, the lower in the other, so the split runs level across the word.
void perfect(const PanelDraw& draw, float centre_x, float value_y) {
    const float s = draw.s;
    const float size_px = 11.0f * s;
    // Takes the smallest of the three raster sizes that covers the wanted size, or 96 beyond that,
    // and g scales it to fit. At s = 3 the word needs 33 pixels, so r is 48 and g is 0.6875.
    const std::uint32_t r = size_px <= 24 ? 24 : size_px <= 48 ? 48 : 96;
    const float g = size_px / static_cast<float>(r);
    const FontGlyphs& glyphs = draw.font(FontFace::Exo2SemiBold);

    // The first pass only measures: top and bottom stay in raster pixels, while the advance is
    // already scaled to target pixels. Both are needed before the first glyph can be placed.
    float top = std::numeric_limits<float>::infinity();
    float bottom = -std::numeric_limits<float>::infinity();
    float advance = 0;
    bool found = false;
    for (std::size_t i = 0; i < perfect_word.size();) {
        const GlyphMetrics* m = glyphs.glyph(next_code_point(perfect_word, i), r);
        if (!m) continue;
        found = true;
        top = std::min(top, m->bearing_y);
        bottom = std::max(bottom, m->bearing_y + m->height);
        advance += m->advance * g;
    }
    // With no glyph at all, top and bottom are still opposite infinities and their middle would be
    // NaN.
    if (!found) return;
    const float mid = (top + bottom) / 2;
    float pen = (centre_x * s) - advance / 2;
    const float baseline_mid = (value_y - 1) * s;
    const Colour upper = rgb(0x66FFCC), lower = rgb(0xFF9AD7);
    for (std::size_t i = 0; i < perfect_word.size();) {
        const char32_t c = next_code_point(perfect_word, i);
        const GlyphMetrics* m = glyphs.glyph(c, r);
        if (!m) continue;
        // A glyph without a bitmap (a space) only moves the pen: its split would divide by zero.
        if (m->width > 0 && m->height > 0) {
            const float h = m->height * g;
            const float w = m->width * g;
            // The share of this glyph above the common middle: with bearing_y 4, height 20 and mid
            // 14, q is 0.5. The clamp keeps both parts at 12 percent of the height or more, so
            // neither sprite collapses.
            const float q = std::clamp((mid - m->bearing_y) / m->height, 0.12f, 0.88f);
            const float x = pen + m->bearing_x * g + w / 2;
            const float glyph_top = baseline_mid + (m->bearing_y - mid) * g;
            const AtlasKey key = AtlasKey::glyph(0, c, r);
            // Sprites are placed by their centre, so each part sits half its own height below its
            // upper edge. The last four arguments cut the texture at the same q, which makes the
            // two parts join without stretching.
            draw.batch.sprite(draw.atlas, key, {x, glyph_top + q * h / 2}, {w, q * h}, 0, upper, false, 0, 0, 0, 1,
                              q);
            draw.batch.sprite(draw.atlas, key, {x, glyph_top + q * h + (1 - q) * h / 2}, {w, (1 - q) * h}, 0, lower,
                              false, 0, 0, q, 1, 1);
        }
        pen += m->advance * g;
    }
}

} // namespace

Colour judgement_colour(std::uint8_t result) {
    switch (static_cast<HitResult>(result)) {
    case HitResult::Miss:
    case HitResult::LargeTickMiss: return rgb(0xED1121);
    case HitResult::Meh: return rgb(0xFFCC22);
    case HitResult::Ok: return rgb(0x88B300);
    case HitResult::Good: return rgb(0xB3D944);
    case HitResult::Great:
    case HitResult::LargeTickHit:
    case HitResult::SmallTickHit:
    case HitResult::SliderTailHit: return rgb(0x66CCFF);
    // Perfect and the large and small bonuses end up here, as does any value not named above.
    default: return rgb(0x99EEFF);
    }
}

// Centres value, suffix and word as one group of width e + h + p, then places each from the
// group's left edge. With x = 30, w = 100, e = 40, h = 20 and no word, left is 50, the value's
// centre 70 and the suffix's 102. Vertically, d is half the ink height plus 2, so ink of 14 at y =
// 0 puts the value at 23 and the suffix at 26.
StatBoxLayout stat_box_layout(const PanelDraw& draw, const StatBox& box) {
    const float d = (std::max(draw.ink_height(FontFace::Exo2Regular, box.value, 20), 0.0f) + 4) / 2;
    const float e = draw.measure(FontFace::Exo2Regular, box.value, 20, -2).width;
    const float h = box.suffix ? draw.measure(FontFace::Exo2Regular, *box.suffix, 12, -2).width : 0.0f;
    const float p = box.perfect ? draw.measure(FontFace::Exo2SemiBold, perfect_word, 11).width + 10 : 0.0f;
    StatBoxLayout out;
    out.value_y = box.y + 12 + 2 + d;
    const float left = box.x + box.w / 2 - (e + h + p) / 2;
    out.value = {left + e / 2, out.value_y};
    float right = left + e;
    if (box.suffix) {
        out.suffix = Point{left + e + 2 + h / 2, out.value_y + d - 6};
        right = left + e + 2 + h;
    }
    if (box.perfect) out.perfect_x = right + 31;
    return out;
}

void stat_box(const PanelDraw& draw, const StatBox& box) {
    const Point pill{box.x + box.w / 2, box.y + 6};
    draw.rounded_rect(pill, {box.w, 12}, 6, rgb(0x222222));
    draw.text(FontFace::Exo2SemiBold, box.label, pill, 12, box.label_colour);
    const StatBoxLayout layout = stat_box_layout(draw, box);
    draw.text(FontFace::Exo2Regular, box.value, layout.value, 20, white, -2);
    if (box.suffix) draw.text(FontFace::Exo2Regular, *box.suffix, *layout.suffix, 12, white, -2);
    if (layout.perfect_x) perfect(draw, *layout.perfect_x, layout.value_y);
}

// Four entries get 85 units each, so entry 1 starts at 115. n must not be 0; stat_row keeps to
// this by asking only from inside its loop.
StatSlot stat_slot(std::size_t i, std::size_t n) {
    const float w = 340.0f / static_cast<float>(n);
    return {30 + static_cast<float>(i) * w, w};
}

std::string stat_value_text(std::int32_t count) { return std::to_string(count); }

void stat_row(const PanelDraw& draw, const std::vector<StatEntry>& entries, float y) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const StatEntry& e = entries[i];
        const StatSlot slot = stat_slot(i, entries.size());
        // StatBox holds views, so both strings need to be named locals that live until stat_box
        // returns.
        const std::string value = stat_value_text(e.count);
        const std::string suffix = e.max ? fmt::format("/{}", *e.max) : std::string{};
        stat_box(draw, {slot.x, slot.w, y, e.label, value, judgement_colour(e.result),
                        e.max ? std::optional<std::string_view>{suffix} : std::nullopt, false});
        ++draw.counts.judgement_boxes;
    }
}

std::vector<StatEntry> first_judgement_row(const GameModel& model) {
    std::vector<StatEntry> out;
    // The labels are string literals, so the views stored in the entries stay valid after the
    // return.
    for (const auto& [label, result] : {std::pair{"GREAT", HitResult::Great}, std::pair{"OK", HitResult::Ok},
                                        std::pair{"MEH", HitResult::Meh}, std::pair{"MISS", HitResult::Miss}})
        out.push_back({std::nullopt, label, saturated(count_of(model.result_counts, to_byte(result))), to_byte(result)});
    return out;
}

std::vector<StatEntry> second_judgement_row(const GameModel& model) {
    std::vector<StatEntry> out;
    for (const auto& [label, result] :
         {std::pair{"L TICK", HitResult::LargeTickHit}, std::pair{"S TICK", HitResult::SmallTickHit},
          std::pair{"SLIDER TAIL", HitResult::SliderTailHit}, std::pair{"L BONUS", HitResult::LargeBonus},
          std::pair{"S BONUS", HitResult::SmallBonus}}) {
        const std::uint32_t max = count_of(model.max_result_counts, to_byte(result));
        // The map's maximum decides, not the play's count, so a play that missed all 12 large
        // ticks still shows "0/12".
        if (max < 1) continue;
        out.push_back({saturated(max), label, saturated(count_of(model.result_counts, to_byte(result))),
                       to_byte(result)});
    }
    return out;
}

std::string accuracy_box_text(double accuracy) { return hud::floored_accuracy_text(accuracy) + "%"; }

std::string pp_box_text(double pp) { return std::to_string(hud::displayed_integer(pp)); }

void stat_boxes(const PanelDraw& draw, const GameModel& model, float y) {
    constexpr float w = 340.0f / 3.0f;
    const std::string accuracy = accuracy_box_text(model.accuracy);
    const std::string combo = std::to_string(model.max_combo);
    const std::string combo_max = fmt::format("/{}", model.max_possible_combo);
    const std::string pp = pp_box_text(model.final_pp);
    stat_box(draw, {30, w, y, "ACCURACY", accuracy, white, std::nullopt, false});
    stat_box(draw, {30 + w, w, y, "COMBO", combo, white, std::string_view{combo_max},
                    model.max_combo == model.max_possible_combo});
    stat_box(draw, {30 + 2 * w, w, y, "PP", pp, white, std::nullopt, false});
    draw.counts.stat_boxes += 3;
}

} // namespace quillon::results
