#include "dornlet/value.hpp"
#include "dornlet/cluster/value.hpp"

#include <gtest/gtest.h>

namespace dornlet {
namespace {

TEST(Row, AssembleKeepsFirstOfEqualNamesAndMovesBacklinks) {
    std::vector<Value> cells;
    cells.push_back(Value::integer(1));
    cells.push_back(Value::backlink({2, 3, {}}));
    cells.push_back(Value::string("x"));
    cells.push_back(Value::integer(2));
    auto row = Row::assemble(std::move(cells), {"a", "b", "a"});
    ASSERT_TRUE(row);
    EXPECT_EQ(*row->value("a"), Value::integer(1));
    EXPECT_EQ(*row->value("b"), Value::string("x"));
    EXPECT_EQ(row->value("A"), nullptr);
    ASSERT_EQ(row->backlinks.size(), 1u);
    EXPECT_TRUE(row->backlinks[0].row_numbers.empty());
    EXPECT_EQ(row->values.size(), 2u);

    auto only_backlinks = Row::assemble({Value::backlink({1, 0, {4}}), Value::backlink({1, 1, {}})}, {});
    EXPECT_TRUE(only_backlinks->values.empty());
    EXPECT_EQ(only_backlinks->backlinks.size(), 2u);
    EXPECT_EQ(Row{}.value(""), nullptr);
    EXPECT_FALSE(Row::assemble({Value::integer(1)}, {"a", "b"}));

    const Row owned = collect_value_map(std::move(*row));
    EXPECT_EQ(*owned.value("b"), Value::string("x"));
}

TEST(Errors, DisplayTextsAndConversions) {
    const RealmReaderError missing(RealmReaderError::Kind::TableNotFound, "<table 9>");
    EXPECT_EQ(missing.display(), "Table not found with name '<table 9>'");
    const RealmFileError as_file = missing.into_file_error();
    EXPECT_EQ(as_file.display(), "Invalid Realm file detected: Table not found with name '<table 9>'");
    EXPECT_EQ(RealmReaderError(as_file).display(),
              "Realm file error: Invalid Realm file detected: Table not found with name '<table 9>'");
    EXPECT_EQ(RealmReaderError(RealmReaderError::Kind::ColumnNotIndexed, "x").display(), "Column 'x' is not indexed");
    EXPECT_EQ(RealmReaderError(RealmReaderError::Kind::ColumnNotFound, "x").display(), "Column not found with name 'x'");
    const RealmFileError unsupported = RealmFileError::unsupported("y");
    EXPECT_EQ(RealmReaderError(unsupported).into_file_error(), unsupported);
    EXPECT_EQ(unsupported.display(), "Unsupported Realm feature: y");
    EXPECT_EQ(RealmFileError::io("z").display(), "I/O error: z");
    EXPECT_EQ(unsupported.debug(), "Unsupported { reason: \"y\" }");
}

TEST(Timestamps, FromPartsAndDebugText) {
    struct Case {
        std::int64_t seconds, nanos;
        std::optional<std::string> text;
    };
    const Case cases[] = {
        {0, 0, "1970-01-01T00:00:00Z"},
        {0, 500'000'000, "1970-01-01T00:00:00.5Z"},
        {-1, -500'000'000, "1969-12-31T23:59:59.5Z"},
        {59, 1'500'000'000, "1970-01-01T00:00:60.5Z"},  // a leap second
        {58, 1'500'000'000, std::nullopt},
        {0, 2'000'000'000, std::nullopt},
        {1763000000, 35153300, "2025-11-13T02:13:20.0351533Z"},
        {std::numeric_limits<std::int64_t>::max(), 0, std::nullopt},
        {std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::min(), std::nullopt},
    };
    for (const auto& c : cases) {
        auto t = cluster::timestamp_from_parts(c.seconds, c.nanos);
        ASSERT_EQ(t.has_value(), c.text.has_value()) << c.seconds;
        if (t) {
            EXPECT_EQ(t->iso8601(), *c.text);
        }
    }
    EXPECT_EQ(Value::timestamp(*cluster::timestamp_from_parts(0, 0)).debug(), "Timestamp(1970-01-01T00:00:00Z)");
    EXPECT_EQ(Value::none().debug(), "None");
    EXPECT_EQ(Value::string("a").debug(), "String(\"a\")");
    EXPECT_EQ(Value::binary({1, 2}).debug(), "Binary([1, 2])");
    EXPECT_EQ(Value::link({1, 2}).debug(), "Link(Link { target_table_number: 1, row_number: 2 })");
}

} // namespace
} // namespace dornlet
