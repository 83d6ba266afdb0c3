// Legacy tables: the header's walk over the data array and sub-spec, its refusals, and the rows
// read from it with their back-links, sub-tables and log lines.

#include "dornlet/group.hpp"
#include "dornlet/table/legacy.hpp"
#include "dornlet/tests/legacy_builder.hpp"
#include "tools/testing/log_capture.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace dornlet {
namespace {

using namespace dornlet::testing;
using lumo::testing::LogCapture;
using lumo::log::Level;

std::vector<std::uint8_t> le16(std::initializer_list<std::uint64_t> values) {
    std::vector<std::uint8_t> out;
    for (auto v : values) {
        out.push_back(std::uint8_t(v));
        out.push_back(std::uint8_t(v >> 8));
    }
    return out;
}

// Finishes a file of one table "T" whose header and data array are given.
std::vector<std::uint8_t> one_table(RealmBuilder& b, std::uint64_t header, std::uint64_t data) {
    LegacyWriter w(b);
    return w.finish({"T"}, {b.array({header, data}, has_refs)});
}

TEST(LegacyHeader, FiveColumnsConsumeDataSlotsAndSubSpecEntriesByHand) {
    // Every node written byte by byte: an indexed Int, a String, a Link, a BackLink and an
    // indexed Float, over data slots 0-1, 2, 3, 4 and 5-6 and sub-spec entries 0 and 1-2.
    RealmBuilder b;
    const std::uint8_t types_payload[] = {0, 2, 12, 14, 9};
    const auto types = b.node(0x04, 5, types_payload);
    const std::uint8_t names_payload[] = {'a', 0, 'b', 0, 'c', 0, 'd', 0};
    const auto names = b.node(0x0A, 4, names_payload);
    const std::uint8_t attributes_payload[] = {0x11};  // 1, 0, 0, 0, 1 at one bit each
    const auto attributes = b.node(0x01, 5, attributes_payload);
    const std::uint8_t sub_spec_payload[] = {3, 1, 5};  // link target 1; origin table 0, column 2
    const auto sub_spec = b.node(0x44, 3, sub_spec_payload);
    const auto header = b.node(0x45, 4, le16({types, names, attributes, sub_spec}));

    const std::uint8_t int_payload[] = {7};
    const auto int_leaf = b.node(0x04, 1, int_payload);
    const std::uint8_t key_payload[] = {0x00, 0x00, 0x00, 0x07};  // the key 0x07000000, little-endian
    const auto keys = b.node(0x06, 1, key_payload);
    const auto int_index = b.node(0x45, 2, le16({keys, 1}));  // row 0, tagged
    const std::uint8_t string_payload[] = {'x', 0};
    const auto string_leaf = b.node(0x0A, 1, string_payload);
    const std::uint8_t one[] = {0x01};
    const auto link_leaf = b.node(0x01, 1, one);       // row 0, stored as 1
    const auto backlink_leaf = b.node(0x41, 1, one);   // row 0, tagged
    const std::uint8_t float_payload[] = {0x00, 0x00, 0x20, 0x40};  // 2.5
    const auto float_leaf = b.node(0x0B, 1, float_payload);
    // The Float's index slot names a node that is no index at all: it is never opened.
    const auto data = b.node(0x45, 7, le16({int_leaf, int_index, string_leaf, link_leaf, backlink_leaf, float_leaf, string_leaf}));
    const auto table = b.node(0x45, 2, le16({header, data}));
    const std::uint8_t table_names[] = {'T', 0};
    const auto group_names = b.node(0x0A, 1, table_names);
    const auto tables = b.node(0x45, 1, le16({table}));
    const auto top = b.node(0x45, 3, le16({group_names, tables, 1}));

    LogCapture log;
    const Group group = group_of(b.finish(top, 9));
    const auto t = group.get_table(0);
    ASSERT_TRUE(t) << t.error().display();
    const auto lines = log.of("dornlet::table::header");
    const std::vector<std::string> expected_debug = {
        fmt::format("column type 0: Int has data array index 0 with ref {}", RealmRef{int_leaf}.text()),
        fmt::format("column type 1: String has data array index 2 with ref {}", RealmRef{string_leaf}.text()),
        fmt::format("column type 2: Link has data array index 3 with ref {}", RealmRef{link_leaf}.text()),
        fmt::format("column type 3: BackLink has data array index 4 with ref {}", RealmRef{backlink_leaf}.text()),
        fmt::format("column type 4: Float has data array index 5 with ref {}", RealmRef{float_leaf}.text()),
    };
    for (const auto& line : expected_debug) EXPECT_TRUE(log.has(Level::Debug, "dornlet::table::header", line)) << line;
    EXPECT_TRUE(log.has(Level::Info, "dornlet::table::header", "column_types: [Int, String, Link, BackLink, Float]"));
    EXPECT_TRUE(log.has(Level::Info, "dornlet::table::header", "column_names: [\"a\", \"b\", \"c\", \"d\"]"));
    EXPECT_TRUE(log.has(Level::Info, "dornlet::table::header",
                        "column_attributes: [ColumnAttributes { indexed: true }, ColumnAttributes, ColumnAttributes, "
                        "ColumnAttributes, ColumnAttributes { indexed: true }]"));

    auto row = t->get_row(0);
    ASSERT_TRUE(row) << row.error().display();
    EXPECT_EQ(*row->value("a"), Value::integer(7));
    EXPECT_EQ(*row->value("b"), Value::string("x"));
    EXPECT_EQ(*row->value("c"), Value::link({1, 0}));
    EXPECT_EQ(*row->value("d"), Value::float32(2.5f));
    EXPECT_EQ(row->backlinks, (std::vector<Backlink>{{0, 2, {0}}}));
    const auto columns = t->columns();
    EXPECT_EQ(*columns[0]->find_first(Value::integer(7)), 0u);
    EXPECT_EQ(columns[4]->find_first(Value::float32(2.5f)).error().display(), "Column 'd' is not indexed");
}

TEST(LegacyHeader, DebugLineOfAStringColumnAtAKnownRef) {
    RealmBuilder b;
    const std::uint8_t types_payload[] = {0, 1, 2};
    const auto types = b.node(0x04, 3, types_payload);
    const std::uint8_t names_payload[] = {'a', 0, 'b', 0, 'c', 0};
    const auto names = b.node(0x0A, 3, names_payload);
    const std::uint8_t attributes_payload[] = {0x01};
    const auto attributes = b.node(0x01, 3, attributes_payload);
    const auto header = b.node(0x45, 3, le16({types, names, attributes}));  // no sub-spec entry
    const std::uint8_t int_payload[] = {7};
    const auto int_leaf = b.node(0x04, 1, int_payload);
    const std::uint8_t key_payload[] = {0x00, 0x00, 0x00, 0x07};
    const auto keys = b.node(0x06, 1, key_payload);
    const auto int_index = b.node(0x45, 2, le16({keys, 1}));
    const auto bool_leaf = b.node(0x01, 1, std::vector<std::uint8_t>{0x01});
    ASSERT_LE(b.size() + 8, 424u);
    b.node(0x12, std::uint32_t(424 - 8 - b.size()), std::vector<std::uint8_t>(424 - 8 - b.size(), 0));  // filler
    const std::uint8_t string_payload[] = {'x', 0};
    const auto string_leaf = b.node(0x0A, 1, string_payload);
    ASSERT_EQ(string_leaf, 424u);
    const auto data = b.node(0x45, 4, le16({int_leaf, int_index, bool_leaf, string_leaf}));

    LogCapture log;
    const Group group = group_of(one_table(b, header, data));
    ASSERT_TRUE(group.get_table(0));
    EXPECT_TRUE(log.has(Level::Debug, "dornlet::table::header", "column type 2: String has data array index 3 with ref 0x1A8"));
}

TEST(LegacyHeader, NamesSubSpecsAndAttributes) {
    RealmBuilder b;
    LegacyWriter w(b);
    // Names a, b and c over Int, BackLink, String: the back-link column takes none, c is left.
    const auto names = b.array({b.array({0, 14, 2}), b.short_strings({"a", "b", "c"}), b.array({0, 0, 0}),
                                b.array({tagged(0), tagged(0)}, has_refs)}, has_refs);
    const auto names_data = b.array({w.int_column({Value::integer(1)}, false), w.backlink_column({Value::none()}),
                                     w.string_column({Value::string("s")})}, has_refs);
    // A null name is the empty text; 18 (unique, nullable) on an Int makes it nullable and
    // gives it no index slot; 1 on a Double takes an index slot but gives no index.
    const auto attrs = b.array({b.array({0, 10, 0}), b.short_strings({std::nullopt, "d", "e"}), b.array({18, 1, 0})}, has_refs);
    const auto attrs_data = b.array({w.int_column({Value::none()}, true), w.double_column({Value::float64(0.5)}), b.array({}),
                                     w.int_column({Value::integer(3)}, false)}, has_refs);
    // Types and attributes empty: no columns, whatever the names.
    const auto empty = b.array({b.array({}), b.short_strings({"x", "y"}), b.array({})}, has_refs);
    const auto file = w.finish({"Names", "Attrs", "Empty"}, {b.array({names, names_data}, has_refs), b.array({attrs, attrs_data}, has_refs),
                                                          b.array({empty, b.array({}, has_refs)}, has_refs)});
    const Group group = group_of(file);

    const auto named = *group.get_table(0);
    EXPECT_EQ(named.header().names, (std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(named.columns()[1]->name());
    const auto row = *named.get_row(0);
    EXPECT_EQ(*row.value("a"), Value::integer(1));
    EXPECT_EQ(*row.value("b"), Value::string("s"));
    EXPECT_EQ(row.values.size(), 2u);

    const auto attributed = *group.get_table(1);
    const auto columns = attributed.columns();
    EXPECT_TRUE(columns[0]->is_nullable());
    EXPECT_FALSE(columns[0]->is_indexed());
    EXPECT_EQ(*columns[0]->get(0), Value::none());
    EXPECT_EQ(*attributed.get_row(0)->value(""), Value::none());
    EXPECT_TRUE(columns[1]->is_indexed());
    EXPECT_EQ(columns[1]->find_first(Value::float64(0.5)).error().display(), "Column 'd' is not indexed");
    EXPECT_EQ(*columns[2]->get(0), Value::integer(3));  // its data came after the Double's index slot

    const auto none = *group.get_table(2);
    EXPECT_TRUE(none.columns().empty());
}

TEST(LegacyHeader, RefusedHeaders) {
    using Build = std::function<std::pair<std::uint64_t, std::uint64_t>(RealmBuilder&, LegacyWriter&)>;
    struct Case {
        const char* what;
        Build build;  // header and data array
        RealmFileError expected;
    };
    auto ints = [](LegacyWriter& w) { return w.int_column({Value::integer(1)}, false); };
    auto header = [](RealmBuilder& b, std::vector<std::uint64_t> types, std::vector<std::uint64_t> attributes,
                     std::optional<std::vector<std::uint64_t>> sub_spec = std::nullopt) {
        std::vector<std::optional<std::string>> names(types.size(), std::string("n"));
        std::vector<std::uint64_t> slots = {b.array(types), b.short_strings(names), b.array(attributes)};
        if (sub_spec) slots.push_back(b.array(*sub_spec, has_refs));
        return b.array(slots, has_refs);
    };
    const std::vector<Case> cases = {
        {"three entries and a link",
         [&](RealmBuilder& b, LegacyWriter& w) {
             return std::pair{header(b, {0, 2, 8, 12}, {0, 0, 0, 0}),
                              b.array({ints(w), w.string_column({Value::string("")}), w.timestamp_column({Value::none()}), ints(w)},
                                      has_refs)};
         },
         RealmFileError::invalid("Expected sub-spec array for link column")},
        {"a link list without sub-spec",
         [&](RealmBuilder& b, LegacyWriter& w) { return std::pair{header(b, {13}, {0}), b.array({ints(w)}, has_refs)}; },
         RealmFileError::invalid("Expected sub-spec array for link column")},
        {"a table without sub-spec",
         [&](RealmBuilder& b, LegacyWriter& w) { return std::pair{header(b, {5}, {0}), b.array({ints(w)}, has_refs)}; },
         RealmFileError::invalid("Expected sub-spec array for table column")},
        {"a back-link without sub-spec",
         [&](RealmBuilder& b, LegacyWriter& w) { return std::pair{header(b, {14}, {0}), b.array({ints(w)}, has_refs)}; },
         RealmFileError::invalid("Expected sub-spec array for backlink column")},
        {"a back-link whose second entry is a ref",
         [&](RealmBuilder& b, LegacyWriter& w) {
             return std::pair{header(b, {14}, {0}, std::vector<std::uint64_t>{tagged(0), b.array({})}), b.array({ints(w)}, has_refs)};
         },
         RealmFileError::invalid("Expected tagged integer for link column")},
        {"a link whose entry is zero",
         [&](RealmBuilder& b, LegacyWriter& w) {
             return std::pair{header(b, {12}, {0}, std::vector<std::uint64_t>{0}), b.array({ints(w)}, has_refs)};
         },
         RealmFileError::invalid("Expected tagged integer for link column")},
        {"types and attributes of different lengths",
         [&](RealmBuilder& b, LegacyWriter& w) { return std::pair{header(b, {0, 0}, {0}), b.array({ints(w), ints(w)}, has_refs)}; },
         RealmFileError::invalid("number of column types and column attributes should match")},
        {"a zero data slot",
         [&](RealmBuilder& b, LegacyWriter& w) { return std::pair{header(b, {0, 0}, {0, 0}), b.array({ints(w), 0}, has_refs)}; },
         RealmFileError::invalid("failed to find data entry for column 1")},
        {"a zero index slot",
         [&](RealmBuilder& b, LegacyWriter& w) { return std::pair{header(b, {0}, {1}), b.array({ints(w), 0}, has_refs)}; },
         RealmFileError::invalid("failed to find index entry for column 0")},
        {"a Binary column after a good one",
         [&](RealmBuilder& b, LegacyWriter& w) { return std::pair{header(b, {0, 4}, {0, 0}), b.array({ints(w), ints(w)}, has_refs)}; },
         RealmFileError::unsupported("not yet implemented: Implement Binary column creation")},
    };
    for (const auto& c : cases) {
        RealmBuilder b;
        LegacyWriter w(b);
        const auto [h, d] = c.build(b, w);
        const Group group = group_of(one_table(b, h, d));
        auto table = group.get_table(0);
        ASSERT_FALSE(table) << c.what;
        EXPECT_EQ(table.error(), RealmReaderError(c.expected)) << c.what << ": " << table.error().display();
    }

    // The refused types each name themselves; codes above 14, running out of names and a zero
    // sub-table header are invalid files.
    const std::pair<std::uint64_t, const char*> refused[] = {
        {3, "OldStringEnum"}, {4, "Binary"}, {6, "OldMixed"}, {7, "OldDateTime"}, {11, "Reserved4"}};
    for (const auto& [code, name] : refused) {
        RealmBuilder b;
        LegacyWriter w(b);
        const Group group = group_of(one_table(b, header(b, {code}, {0}), b.array({ints(w)}, has_refs)));
        EXPECT_EQ(group.get_table(0).error(),
                  RealmReaderError(RealmFileError::unsupported(fmt::format("not yet implemented: Implement {} column creation", name))));
    }
    for (const auto& make : std::vector<Build>{
             [&](RealmBuilder& b, LegacyWriter& w) { return std::pair{header(b, {15}, {0}), b.array({ints(w)}, has_refs)}; },
             [&](RealmBuilder& b, LegacyWriter& w) {
                 return std::pair{b.array({b.array({0}), b.short_strings({}), b.array({0})}, has_refs), b.array({ints(w)}, has_refs)};
             },
             [&](RealmBuilder& b, LegacyWriter& w) {
                 return std::pair{header(b, {5}, {0}, std::vector<std::uint64_t>{0}), b.array({ints(w)}, has_refs)};
             },
             [&](RealmBuilder& b, LegacyWriter& w) { return std::pair{b.array({0, b.short_strings({}), b.array({})}, has_refs), ints(w)}; },
         }) {
        RealmBuilder b;
        LegacyWriter w(b);
        const auto [h, d] = make(b, w);
        const Group group = group_of(one_table(b, h, d));
        auto table = group.get_table(0);
        ASSERT_FALSE(table);
        EXPECT_EQ(table.error().file.kind, RealmFileError::Kind::InvalidRealmFile) << table.error().display();
    }
}

TEST(LegacyRows, BacklinksNullsAndRowBounds) {
    RealmBuilder b;
    LegacyWriter w(b);
    const LegacyColumn a{"a", ColumnType::Int}, back{"", ColumnType::BackLink, 0, 2, 1}, s{"b", ColumnType::String};
    const auto file = w.file({
        {"Mixed", {a, back, s},
         {{Value::integer(1), Value::integer(2)}, {Value::backlink({2, 1, {3, 5}}), Value::none()},
          {Value::string("x"), Value::string("y")}}},
        {"OnlyBacklinks", {back}, {{Value::backlink({2, 1, {7}}), Value::none(), Value::none()}}},
        {"NoColumns", {}, {}},
        {"Nullable", {{"n", ColumnType::Int, 16}}, {{Value::none(), Value::integer(4)}}},
    });
    const Group group = group_of(file);

    const auto mixed = *group.get_table(0);
    auto first = *mixed.get_row(0);
    EXPECT_EQ(*first.value("a"), Value::integer(1));
    EXPECT_EQ(*first.value("b"), Value::string("x"));
    EXPECT_EQ(first.backlinks, (std::vector<Backlink>{{2, 1, {3, 5}}}));
    auto second = *mixed.get_row(1);
    EXPECT_EQ(*second.value("b"), Value::string("y"));
    EXPECT_TRUE(second.backlinks.empty());
    EXPECT_EQ(mixed.get_row(2).error().display(), "Realm file error: Invalid Realm file detected: Index out of bounds: 2 >= 2");
    EXPECT_EQ(mixed.get_rows()->size(), 2u);

    const auto only = *group.get_table(1);
    EXPECT_EQ(*only.row_count(), 3u);
    EXPECT_TRUE(only.get_row(0)->values.empty());
    EXPECT_EQ(only.get_row(0)->backlinks.size(), 1u);

    const auto none = *group.get_table(2);
    EXPECT_EQ(none.row_count().error().display(), "Invalid Realm file detected: No column at index 0: can't load row count");
    EXPECT_EQ(*none.get_row(0), Row{});
    EXPECT_EQ(none.get_rows().error().reason, "No column at index 0: can't load row count");

    const auto nullable = *group.get_table(3);
    EXPECT_EQ(*nullable.get_row(0)->value("n"), Value::none());
    EXPECT_EQ(*nullable.get_row(1)->value("n"), Value::integer(4));
}

TEST(LegacyRows, SubTablesNestAndReadWhole) {
    const LegacyColumn inner_columns[] = {{"x", ColumnType::Int}, {"tag", ColumnType::String, 16}};
    const LegacyColumn middle{"items", ColumnType::Table, 0, 0, 0, {inner_columns[0], inner_columns[1]}};
    const LegacyColumn outer{"groups", ColumnType::Table, 0, 0, 0, {{"label", ColumnType::String}, middle}};
    auto row_of = [](std::vector<std::pair<std::string, Value>> cells) {
        Row row;
        for (auto& [k, v] : cells) row.values.emplace(k, std::move(v));
        return row;
    };
    auto table_value = [](std::vector<Row> rows) {
        return Value{Value::Kind::Table, SubTable{std::make_shared<const std::vector<Row>>(std::move(rows))}};
    };
    const Value items = table_value({row_of({{"x", Value::integer(1)}, {"tag", Value::none()}}),
                                     row_of({{"x", Value::integer(-2)}, {"tag", Value::string("t")}})});
    const Value groups = table_value({row_of({{"label", Value::string("g0")}, {"items", items}}),
                                      row_of({{"label", Value::string("g1")}, {"items", table_value({})}}),
                                      row_of({{"label", Value::string("g2")}, {"items", Value::none()}})});
    for (const std::size_t leaf_size : {std::size_t{1000}, std::size_t{1}}) {
        RealmBuilder b;
        LegacyWriter w(b, {.leaf_size = leaf_size, .fanout = 2});
        const Group group = group_of(w.file({{"T", {{"id", ColumnType::Int}, outer}, {{Value::integer(5), Value::integer(6)}, {groups, Value::none()}}}}));
        const auto table = *group.get_table(0);
        auto rows = table.get_rows();
        ASSERT_TRUE(rows) << rows.error().display();
        EXPECT_EQ(*(*rows)[0].value("groups"), groups) << (*rows)[0].value("groups")->debug();
        EXPECT_EQ(*(*rows)[1].value("groups"), Value::none());
        EXPECT_TRUE(*table.columns()[1]->is_null(1));
    }
}

TEST(LegacyRows, EventsOfTablesAndRows) {
    RealmBuilder b;
    LegacyWriter w(b);
    const LegacyColumn sub{"sub", ColumnType::Table, 0, 0, 0, {{"x", ColumnType::Int}}};
    Row inner_row;
    inner_row.values.emplace("x", Value::integer(9));
    const Value cell{Value::Kind::Table, SubTable{std::make_shared<const std::vector<Row>>(std::vector<Row>{inner_row})}};
    const Group group = group_of(w.file({{"T", {{"n", ColumnType::Int}, sub}, {{Value::integer(7)}, {cell}}}}));
    LogCapture log;
    const auto table = *group.get_table(0);
    ASSERT_TRUE(table.get_row(0));
    EXPECT_TRUE(log.has(Level::Info, "dornlet::table", "loading column 0 for row 0"));
    EXPECT_TRUE(log.has(Level::Debug, "dornlet::table", "Loaded column 0 at row 0: Int(7)"));
    const auto data = log.of("dornlet::table");
    ASSERT_FALSE(data.empty());
    EXPECT_TRUE(data[0].starts_with("data: Table { inner: Legacy { header: TableHeader { columns: [ColumnImpl {"));
    EXPECT_TRUE(data[0].ends_with("table_number: 0 }"));
    const bool sub_table_event = std::any_of(data.begin(), data.end(), [](const std::string& m) {
        return m.starts_with("data: Table { inner: Legacy") && m.ends_with("table_number: 18446744073709551615 }");
    });
    EXPECT_TRUE(sub_table_event);
}

TEST(LegacyGroup, TableDirectory) {
    RealmBuilder b;
    LegacyWriter w(b);
    const auto good = w.table({"A", {{"n", ColumnType::Int}}, {{Value::integer(1)}}});
    const auto short_top = b.array({good}, has_refs);
    const Group group = group_of(w.finish({"A", "Zero", "Short", "Beyond"}, {good, 0, short_top}));
    EXPECT_FALSE(group.is_modern());
    EXPECT_TRUE(group.get_table(0));
    EXPECT_EQ(group.get_table(1).error().file.kind, RealmFileError::Kind::InvalidRealmFile);
    EXPECT_EQ(group.get_table(2).error().file.reason, "Index out of bounds: 1 >= 1");
    EXPECT_EQ(group.get_table(3).error().file.reason, "Index out of bounds: 3 >= 3");
    EXPECT_EQ(group.get_table(4).error().display(), "Table not found with name '<table 4>'");
}

} // namespace
} // namespace dornlet
