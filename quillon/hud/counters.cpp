/*
 * Draws the score, accuracy, performance points, combo and progress pie for one frame, each from
 * the value at f.t passed through rolling or animated state in CounterState. A null font selects
 * the atlas glyph style, otherwise the skin's number font is used. In the skin style the elements
 * stack downwards: draw_score stores its height, draw_accuracy reads it and stores its own size,
 * and the points and the pie are placed from both. They must be drawn in that order, or the later
 * ones use sizes from an earlier frame.
 */
#include "quillon/hud/counters.hpp"

#include "quillon/draw/text.hpp"
#include "quillon/hud/combo.hpp"
#include "quillon/hud/counter_text.hpp"
#include "quillon/hud/number_text.hpp"
#include "quillon/scene/fade.hpp"

#include <cmath>
#include <numbers>

namespace quillon::hud {

namespace {

using scene::fade_progress;

constexpr Colour white{1, 1, 1, 1};
constexpr Colour label_blue{0.6f, 0.8666667f, 1.0f, 1.0f};
constexpr Colour lead_in_fill{0.78039217f, 1.0f, 0.18431373f, 0.6f};
// Digit heights are in layout units and become pixels when multiplied by the frame's s.
constexpr float digit_height = 22.25f;  // layout units
constexpr float pp_height = 17.8f;
constexpr float combo_height = 28.925f;

// The top edge of a counter cell centred on y.
float centred_top(float y, float h, float factor) { return y - 120.0f * h / 178.0f * factor; }

// Pads to at least 8 digits for classic scoring and 6 otherwise, so 1234 reads 00001234 or 001234.
std::string score_text(double displayed, bool classic) {
    return zero_padded(displayed_integer(displayed), classic ? 8 : 6);
}

} // namespace

ScoreValues score_at(std::span<const ScorePoint> frames, double t, bool classic) {
    const ScorePoint* current = nullptr;
    for (const ScorePoint& f : frames) {
        // Stopping at the first later frame relies on the frames being in time order. Of several
        // frames with the same time, the last one wins.
        if (f.time > t) break;
        current = &f;
    }
    if (current == nullptr) return {};
    return {classic ? current->classic : current->standardised, current->accuracy,
            static_cast<std::int64_t>(current->combo)};
}

void draw_score(HudFrame& f, CounterState& state, const SkinNumberFont* font, std::int64_t score, bool classic) {
    const float s = f.s;
    const auto value = static_cast<double>(score);
    if (font == nullptr) {
        state.builtin_score.update(value, f.t);
        // Both panels fade from fully clear at the top to a quarter opaque at the bottom. Their
        // lower corners sit 57.6 units to the right of the upper ones, which gives the slant, and
        // the second panel is the first moved by 4 across and 5 down.
        const Colour top{0.4f, 0.8f, 1.0f, 0.0f}, bottom{0.4f, 0.8f, 1.0f, 0.25f};
        f.batch.quad({Point{-50 * s, 15 * s}, {330 * s, 15 * s}, {387.6f * s, 87 * s}, {7.6f * s, 87 * s}},
                     {top, top, bottom, bottom}, false);
        f.batch.quad({Point{-46 * s, 20 * s}, {334 * s, 20 * s}, {391.6f * s, 92 * s}, {11.6f * s, 92 * s}},
                     {top, top, bottom, bottom}, false);
        const float h = digit_height * s;
        draw_counter_text(f.atlas, h, f.batch, score_text(state.builtin_score.displayed, classic),
                          250 * s + 32 * h / 178, centred_top(65 * s, h, 1), 1, white);
        return;
    }
    state.legacy_score.update(value, f.t);
    const float height = number_font_height(*font);
    draw_number_right(*font, f.batch, f.atlas, score_text(state.legacy_score.displayed, classic), f.width - 10 * s,
                      0.96f * s * height, 0.96f * s);
    // Kept without s, because the functions that read it apply s themselves; storing pixels here
    // would scale their positions twice.
    state.score_height = 0.96 * height;
}

void draw_accuracy(HudFrame& f, CounterState& state, const SkinNumberFont* font, double accuracy) {
    const float s = f.s;
    if (font == nullptr) {
        // This roll runs on percent, while the skin style's roll below runs on the 0 to 1
        // fraction. The two states are separate and their values cannot be swapped.
        state.builtin_accuracy.update(accuracy * 100.0, f.t);
        const AccuracyParts parts = accuracy_parts(state.builtin_accuracy.displayed);
        const float h = digit_height * s;
        // The parts are placed from the right: the percent sign first, then the half-size decimals
        // to its left, then the whole part. Each needs the widths of those already placed,
        // measured at the factor they are drawn with.
        const float wp = counter_text_width(f.atlas, h, "%", 1);
        const float wd = counter_text_width(f.atlas, h, parts.decimals, 0.5f);
        const float right = f.width - 20 * s;
        draw_counter_text(f.atlas, h, f.batch, "%", right, 20 * s, 1, white);
        draw_counter_text(f.atlas, h, f.batch, parts.decimals, right - wp, 24 * s, 0.5f, white);
        draw_counter_text(f.atlas, h, f.batch, parts.whole, right - wp - wd, 20 * s, 1, white);
        return;
    }
    state.legacy_accuracy.update(accuracy, f.t);
    const std::string text = floored_accuracy_text(state.legacy_accuracy.displayed) + "%";
    const float height = number_font_height(*font);
    // 0.6 * 0.96 is the same 0.576 that scales the drawn text, so a font height of 50 is stored as
    // 28.8 layout units. A change to one must be made to the other.
    state.accuracy_height = 0.6 * 0.96 * height;
    state.accuracy_width = (number_text_width(*font, text, true) + font->overlap) * 0.6 * 0.96;
    draw_number_right(*font, f.batch, f.atlas, text, f.width - 17 * s,
                      static_cast<float>(state.score_height + 9) * s + 0.576f * height * s, 0.576f * s);
}

bool draw_pp(HudFrame& f, CounterState& state, bool legacy_counters, const TimedValues& pp) {
    if (pp.empty()) return false;
    const float s = f.s;
    // A binary search, so the entries must be sorted by time. It finds the first entry after f.t,
    // and the one before it is current; when there is none, the value is 0.
    const auto end = std::partition_point(pp.begin(), pp.end(), [&](const auto& e) { return e.first <= f.t; });
    // Rounded to an integer before it becomes the roll's target, so changes that leave the integer
    // the same do not move the target.
    const double v = end == pp.begin() ? 0.0 : static_cast<double>(displayed_integer(std::prev(end)->second));
    state.pp.update(v, f.t);

    const float right = legacy_counters ? f.width - 17 * s : f.width - 20 * s;
    // The skin style sits 10 units below the accuracy, using the heights stored by the two earlier
    // draws; the built-in style has a fixed place.
    const float top = legacy_counters
                          ? static_cast<float>(state.score_height + 9 + state.accuracy_height + 10) * s
                          : 60 * s;
    const float h = pp_height * s;
    const std::string text = std::to_string(displayed_integer(state.pp.displayed));
    draw_counter_text(f.atlas, h, f.batch, text, right, top, 1, white);
    const float wn = counter_text_width(f.atlas, h, text, 1);
    const FontGlyphs& bold = f.atlas.font(FontFace::Exo2Bold);
    const float wl = measure_text(bold, "PP", 12 * s, 0).width;
    // The label is placed by its centre, hence half its width; its right edge lies 2.5 units left
    // of the number's measured width.
    f.batch.text(f.atlas, bold, "PP", {right - wn - 2.5f * s - wl / 2, top + 4 * s}, 12 * s, label_blue, 0, false);
    return true;
}

void draw_combo(HudFrame& f, CounterState& state, const SkinNumberFont* font, std::span<const ScorePoint> frames,
                std::int64_t combo) {
    const float s = f.s;
    if (font == nullptr) {
        BuiltinCombo& b = state.builtin_combo;
        // Events come before the look so that it sees the state as of f.t. The previous combo is
        // passed as a function because each event changes it during the loop. Both styles share
        // combo_index, so an event taken by one style is not delivered to the other later.
        take_combo_events(frames, state.combo_index, f.t, [&] { return b.previous; },
                          [&](std::int64_t c, double tf) { builtin_combo_event(b, c, tf); });
        const BuiltinComboLook look = builtin_combo_look(b, combo, f.t);
        const std::string text = std::to_string(look.number) + "x";
        const float h = combo_height * s;
        const auto scale = static_cast<float>(look.scale);
        const float w = counter_text_width(f.atlas, h, text, scale);
        // Passing 36 * s + w as the right edge cancels the width taken off inside, so the text
        // starts at 36 units and grows to the right as it scales.
        draw_counter_text(f.atlas, h, f.batch, text, 36 * s + w, centred_top(682.5f * s, h, scale), scale,
                          look.colour);
        return;
    }
    LegacyCombo& l = state.legacy_combo;
    take_combo_events(frames, state.combo_index, f.t, [&] { return l.previous; },
                      [&](std::int64_t c, double tf) { legacy_combo_event(l, c, tf); });
    const LegacyComboLook look = legacy_combo_look(l, f.t);
    if (look.pop_shown) {
        const auto q = static_cast<float>(look.pop_size);
        // With q going from 1.56 to 1 the ghost moves from (5.32, 761.36) to (7, 758) in layout
        // units. It is drawn before the main number and so lies beneath it.
        draw_number_left(*font, f.batch, f.atlas, std::to_string(look.pop_value) + "x", (10 - 3 * q) * s,
                         (752 + 6 * q) * s, 1.28f * s * q, {1, 1, 1, static_cast<float>(look.pop_alpha)}, true);
    }
    if (look.main_shown) {
        draw_number_left(*font, f.batch, f.atlas, std::to_string(look.number) + "x", 10 * s, 758 * s,
                         1.28f * s * static_cast<float>(look.bounce), {1, 1, 1, static_cast<float>(look.alpha)},
                         false);
    }
}

PieLook progress_pie_look(const GameModel& model, double t) {
    const double first = model.objects.empty() ? 0.0 : model.objects.front().start_time;
    const double last = model.objects.empty() ? 0.0 : model.objects.back().end_time;
    PieLook look;
    if (t < first) {
        // The lead-in lasts at least 2 seconds: a first object at 1500 starts it at -500, while
        // one at 5000 starts it at 0 and makes it 5 seconds long. The pie empties over this time,
        // then fills during play.
        const double lead_start = std::fmin(first - 2000, 0.0);
        look.amount = 1.0 - fade_progress(t, lead_start, first - lead_start);
        look.direction = -1;
        look.fill = lead_in_fill;
    } else {
        // Without objects, or when first and last coincide, the amount is 0 and no zero-length
        // span is divided. Past the end, t is held at last, so the pie stays full.
        look.amount = first < last ? fade_progress(std::fmin(t, last), first, last - first) : 0.0;
    }
    return look;
}

void draw_progress_pie(HudFrame& f, const CounterState& state, const GameModel& model) {
    const float s = f.s;
    const PieLook look = progress_pie_look(model, f.t);
    const Point centre{f.width - static_cast<float>(state.accuracy_width + 18 + 16.5) * s,
                       static_cast<float>(state.score_height + 9 + state.accuracy_height / 2) * s};
    auto at = [&](double angle, float radius) {
        return Point{centre.x + radius * static_cast<float>(std::cos(angle)),
                     centre.y + radius * static_cast<float>(std::sin(angle))};
    };
    constexpr double tau = 2 * std::numbers::pi;
    for (int k = 0; k < 48; ++k)
        f.batch.line(at(tau * k / 48, 15.5f * s), at(tau * (k + 1) / 48, 15.5f * s), s, white, white, false);
    f.batch.disc(centre, 2 * s, white, white, false);
    if (!(look.amount > 0.003)) return;
    // At most 5 degrees per slice: half a pie gives 36 slices. The minimum of 2 applies to very
    // small amounts.
    const int m = std::max(static_cast<int>(std::ceil(72 * look.amount)), 2);
    // Subtracting a quarter turn starts the pie at the top. Screen y grows downwards, so a
    // positive direction runs clockwise.
    auto angle = [&](int i) { return look.direction * tau * look.amount * i / m - std::numbers::pi / 2; };
    for (int i = 0; i < m; ++i) {
        // The centre is given twice, which folds the four-cornered shape into a triangle.
        f.batch.quad({centre, at(angle(i), 15.18f * s), at(angle(i + 1), 15.18f * s), centre},
                     {look.fill, look.fill, look.fill, look.fill}, false);
    }
}

} // namespace quillon::hud
