#pragma once
// Per-frame list queries of the HUD and the results panel over the model's judgement records,
// and the small list helpers their callers share. Each keeps the input order.

#include "quillon/game/game_model.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillon {

// The records with time at or before `now` (the whole list is scanned).
std::vector<JudgementRecord> judgements_until(std::span<const JudgementRecord> records, double now);

// The records whose result is Meh, Ok, Good, Great or Perfect.
std::vector<JudgementRecord> timed_judgements(std::span<const JudgementRecord> records);

struct LabelledValue {
    std::string label;
    double value = 0.0;
    double weight = 0.0;
};

// The rows whose weight is away from 0 by more than 0.001.
std::vector<const LabelledValue*> nonzero_offset_refs(std::span<const LabelledValue> rows);

// Removes every text equal to the one just before it.
void dedup_strings(std::vector<std::string>& texts);

// The pieces between separators, empty pieces included ("" gives one empty piece).
std::vector<std::string_view> collect_colour_pairs(std::string_view text, char separator);

// Entry b of the table for each byte b; refuses a byte past the table's end.
lumo::Result<std::vector<std::uint32_t>> collect_glyph_indices(std::span<const std::uint8_t> bytes,
                                                                std::span<const std::uint32_t> table);

} // namespace quillon
