#pragma once
// The lower part of the results panel's left column: the accuracy, combo and pp boxes and the
// rows of judgement counts. Every box is a label pill over a centred value with an optional
// "/max" suffix and, for a full combo, a two-colour "PERFECT".

#include "quillon/game/game_model.hpp"
#include "quillon/results/panel_draw.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillon::results {

struct StatEntry {
    std::optional<std::int32_t> max;  // the best possible count, shown as "/max"
    std::string_view label;
    std::int32_t count = 0;
    std::uint8_t result = 0;  // a HitResult
    friend bool operator==(const StatEntry&, const StatEntry&) = default;
};

// The label colour of a judgement.
Colour judgement_colour(std::uint8_t result);

// Where a box's texts go, in layout units (the value's centre, the suffix's, the word's).
struct StatBoxLayout {
    Point value;
    std::optional<Point> suffix;
    std::optional<float> perfect_x;  // the centre of "PERFECT"
    float value_y = 0;
};

struct StatBox {
    float x = 0, w = 0, y = 0;
    std::string_view label;
    std::string_view value;
    Colour label_colour = white;
    std::optional<std::string_view> suffix;
    bool perfect = false;
};

// Entry i of n in a judgement row: its left edge and width.
struct StatSlot {
    float x = 0;
    float w = 0;
};
StatSlot stat_slot(std::size_t i, std::size_t n);

// A count as a box shows it, "-" in front when negative.
std::string stat_value_text(std::int32_t count);

StatBoxLayout stat_box_layout(const PanelDraw& draw, const StatBox& box);
void stat_box(const PanelDraw& draw, const StatBox& box);
// The entries side by side over 340 units from x = 30; an empty list draws nothing.
void stat_row(const PanelDraw& draw, const std::vector<StatEntry>& entries, float y);

// GREAT, OK, MEH and MISS from the play's counts.
std::vector<StatEntry> first_judgement_row(const GameModel& model);
// Ticks, slider tails and bonuses that the map holds at least one of, with their maxima.
std::vector<StatEntry> second_judgement_row(const GameModel& model);

// "ACCURACY", "COMBO" and "PP" with their tops at y.
void stat_boxes(const PanelDraw& draw, const GameModel& model, float y);

// The box texts: accuracy floored to hundredths of a percent, pp rounded ("0" for NaN).
std::string accuracy_box_text(double accuracy);
std::string pp_box_text(double pp);

} // namespace quillon::results
