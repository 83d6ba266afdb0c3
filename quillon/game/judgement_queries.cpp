/*
 * Answers each query in one forward pass and keeps nothing between calls. The judgement filters
 * copy the records that pass, while the row and text queries return pointers or views into the
 * caller's data, which must outlive the result. Only the glyph lookup can report a failure.
 */
#include "quillon/game/judgement_queries.hpp"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

namespace quillon {

std::vector<JudgementRecord> judgements_until(std::span<const JudgementRecord> records, double now) {
    std::vector<JudgementRecord> out;
    for (const auto& r : records) {
        if (r.time <= now) out.push_back(r);
    }
    return out;
}

std::vector<JudgementRecord> timed_judgements(std::span<const JudgementRecord> records) {
    std::vector<JudgementRecord> out;
    for (const auto& r : records) {
        // The byte is bounded before the cast, so a value past IgnoreHit never reaches
        // `has_timing_offset`.
        if (r.result <= pellory::to_byte(pellory::HitResult::IgnoreHit) &&
            pellory::has_timing_offset(static_cast<pellory::HitResult>(r.result))) {
            out.push_back(r);
        }
    }
    return out;
}

std::vector<const LabelledValue*> nonzero_offset_refs(std::span<const LabelledValue> rows) {
    std::vector<const LabelledValue*> out;
    for (const auto& row : rows) {
        // The sign does not matter: a weight of -0.5 is kept.
        if (std::abs(row.weight) > 0.001) out.push_back(&row);
    }
    return out;
}

void dedup_strings(std::vector<std::string>& texts) {
    // Only neighbours are compared: a, a, b, a becomes a, b, a.
    texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
}

std::vector<std::string_view> collect_colour_pairs(std::string_view text, char separator) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (true) {
        const auto end = text.find(separator, start);
        if (end == std::string_view::npos) {
            // After a trailing separator `start` equals the text's size, which `substr` accepts,
            // so "a,b," ends with an empty piece.
            out.push_back(text.substr(start));
            return out;
        }
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

lumo::Result<std::vector<std::uint32_t>> collect_glyph_indices(std::span<const std::uint8_t> bytes,
                                                                std::span<const std::uint32_t> table) {
    std::vector<std::uint32_t> out;
    out.reserve(bytes.size());
    for (const auto b : bytes) {
        // One bad byte fails the whole call, and the entries gathered so far are dropped.
        if (b >= table.size()) {
            return lumo::fail(fmt::format("glyph byte {} is outside a table of {} entries", b, table.size()));
        }
        out.push_back(table[b]);
    }
    return out;
}

} // namespace quillon
