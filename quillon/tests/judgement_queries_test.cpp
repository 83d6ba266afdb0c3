// The per-frame list queries over judgement records, the list helpers, and event labels.

#include "quillon/game/event_label.hpp"
#include "quillon/game/judgement_queries.hpp"

#include <gtest/gtest.h>

namespace {

using pellory::HitResult;
using quillon::JudgementRecord;

// Only the time and the result byte are set; the other fields keep the defaults of
// JudgementRecord, so the whole-record comparisons below turn on these two.
JudgementRecord record(double time, HitResult result) {
    JudgementRecord r;
    r.time = time;
    r.result = pellory::to_byte(result);
    return r;
}

TEST(JudgementQueries, Until) {
    // The 300 stands between 100 and 200 so that a query which stopped at the first record past
    // its time would lose the last one.
    const std::vector<JudgementRecord> records = {record(100, HitResult::Great), record(300, HitResult::Ok),
                                                  record(200, HitResult::Meh)};
    EXPECT_TRUE(quillon::judgements_until(records, 50).empty());
    // The bound is inclusive: a record at exactly the asked time is returned.
    EXPECT_EQ(quillon::judgements_until(records, 100), (std::vector{records[0]}));
    // Later records are not assumed to be later in time.
    EXPECT_EQ(quillon::judgements_until(records, 250), (std::vector{records[0], records[2]}));
}

TEST(JudgementQueries, TimedKeepsOnlyTimedResults) {
    std::vector<JudgementRecord> records;
    for (std::uint8_t r = 0; r <= 15; ++r) records.push_back(record(r, static_cast<HitResult>(r)));
    records.push_back(record(99, HitResult::Great));
    // record() takes a HitResult, so the mark for a missing judgement is written over the byte
    // afterwards.
    records.back().result = pellory::not_judged;
    std::vector<std::uint8_t> kept;
    for (const auto& r : quillon::timed_judgements(records)) kept.push_back(r.result);
    // Of the bytes 0 to 15, just 2 to 6 survive, in input order.
    EXPECT_EQ(kept, (std::vector<std::uint8_t>{2, 3, 4, 5, 6}));
}

TEST(JudgementQueries, NonzeroRows) {
    // The last number decides, by its size and not its sign: 0.0005 is dropped as good as zero,
    // while -0.002 is kept.
    const std::vector<quillon::LabelledValue> rows = {
        {"Aim", 10, 0.0005}, {"Speed", 5, -0.002}, {"Accuracy", 1, 0.0}, {"Reading", 2, 3.0}};
    std::vector<std::string> labels;
    for (const auto* row : quillon::nonzero_offset_refs(rows)) labels.push_back(row->label);
    EXPECT_EQ(labels, (std::vector<std::string>{"Speed", "Reading"}));
}

TEST(CollectionHelpers, DedupAndSplit) {
    std::vector<std::string> texts = {"a", "a", "b", "a", "a"};
    // Works in place and merges neighbours only, so the "a" after the "b" stays.
    quillon::dedup_strings(texts);
    EXPECT_EQ(texts, (std::vector<std::string>{"a", "b", "a"}));

    using Pieces = std::vector<std::string_view>;
    // Each separator adds a piece, so n of them give n + 1, empty ones included; an empty text is
    // one empty piece.
    EXPECT_EQ(quillon::collect_colour_pairs("12,34,", ','), (Pieces{"12", "34", ""}));
    EXPECT_EQ(quillon::collect_colour_pairs("", ','), (Pieces{""}));
    EXPECT_EQ(quillon::collect_colour_pairs(",,", ','), (Pieces{"", "", ""}));
}

TEST(CollectionHelpers, GlyphIndicesRefuseBytesPastTheTable) {
    const std::vector<std::uint32_t> table = {7, 8, 9};
    const std::vector<std::uint8_t> ok = {2, 0, 1};
    EXPECT_EQ(quillon::collect_glyph_indices(ok, table).value(), (std::vector<std::uint32_t>{9, 7, 8}));
    // 3 equals the table's size, the first index past its end, and that one byte refuses the whole
    // list although 0 is valid.
    const std::vector<std::uint8_t> bad = {0, 3};
    EXPECT_FALSE(quillon::collect_glyph_indices(bad, table));
}

TEST(EventLabels, PartNumbers) {
    // The two readers differ on "tick-1": the first finds no part number, while the second starts
    // at the digit, past the minus, and gives 1. Where digits are absent or followed by other
    // text, as in "tick3x", the second gives 0.
    const struct {
        std::string_view label;
        std::optional<std::size_t> part;
        std::size_t from_first_digit;
    } cases[] = {
        {"tick12", 12, 12}, {"tick+3", 3, 3},     {"repeat5", 5, 5},       {"tick", std::nullopt, 0},
        {"tick+", std::nullopt, 0}, {"tick3x", std::nullopt, 0}, {"tail", std::nullopt, 0},
        {"head", std::nullopt, 0},  {"tick-1", std::nullopt, 1}, {"slider", std::nullopt, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(quillon::labelled_part(c.label), c.part);
        EXPECT_EQ(quillon::part_number_from_first_digit(c.label), c.from_first_digit);
    }
}

} // namespace
