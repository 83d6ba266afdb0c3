// Damaged files: every structure a broken or hostile file can form must end in an error,
// never in a crash, a hang or an allocation the file's size does not warrant.

#include "dornlet/group.hpp"
#include "dornlet/tests/legacy_builder.hpp"
#include "dornlet/tests/realm_builder.hpp"

#include "tools/testing/fixtures.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace dornlet {
namespace {

using namespace dornlet::testing;

// Opens, builds the group and reads every row of every table; the first error, if any.
std::optional<std::string> read_all(std::vector<std::uint8_t> bytes) {
    // The bytes are moved into shared ownership, so callers that need them again pass a copy.
    auto opened = realm::open_bytes(std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)));
    if (!opened) return opened.error().display();
    auto group = realm::into_group(std::move(*opened));
    if (!group) return group.error().display();
    for (std::uint64_t n = 0; n < group->table_names.size(); ++n) {
        auto table = group->get_table(n);
        if (!table) return table.error().display();
        auto rows = table->get_rows();
        if (!rows) return rows.error().display();
    }
    // No error means that every row of every table was decoded, which the byte-flip test needs as
    // its starting point.
    return std::nullopt;
}

// The root is the table's cluster tree; the default single Int column suits tests where only the
// tree's shape matters.
std::vector<std::uint8_t> one_table(RealmBuilder& b, std::uint64_t root, std::vector<ColumnDef> columns = {{"n", 0}}) {
    return modern_file(b, {{"T", std::move(columns), root, 0, {}}});
}

TEST(DamagedFile, ClusterTreeThatPointsAtItself) {
    RealmBuilder b;
    // The builder appends, so its size before a node is written is the reference that node will
    // get. This lets a node name itself as its own child.
    const auto self = b.size();
    b.array({0, tagged(0), tagged(0), self}, has_refs | inner);
    EXPECT_TRUE(read_all(one_table(b, self)).has_value());
}

TEST(DamagedFile, ClusterTreeThatVisitsOneChildExponentiallyOften) {
    RealmBuilder b;
    // One leaf and 12 inner nodes, each naming the node below 64 times, stand for 64^12 = 2^72
    // leaf visits. No reference loops back, so a check for cycles alone would not end the walk;
    // the test finishes only if the work itself is bounded.
    std::uint64_t node = leaf(b, 1, {b.array({0})});
    for (int level = 0; level < 12; ++level) {
        std::vector<std::uint64_t> slots = {0, tagged(0), tagged(0)};
        slots.insert(slots.end(), 64, node);
        node = b.array(slots, has_refs | inner);
    }
    auto error = read_all(one_table(b, node));
    ASSERT_TRUE(error.has_value());
}

TEST(DamagedFile, RowCountsBeyondTheFileAreRefused) {
    RealmBuilder b;
    // The leaf claims 2^40 rows and has no columns, so no cell read can fail first: the claimed
    // count itself has to be held against the file's size.
    const auto root = leaf(b, std::uint64_t{1} << 40, {});
    auto error = read_all(one_table(b, root, {}));
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(error->find("more rows than the file could hold"), std::string::npos) << *error;
}

TEST(DamagedFile, ListTreeThatPointsAtItself) {
    RealmBuilder b;
    const auto self = b.size();
    // One element per child and three in total, with all three children being the node itself. The
    // damage sits in a list cell, so the cluster tree above it is sound.
    b.array({tagged(1), self, self, self, tagged(3)}, has_refs | inner);
    const auto root = leaf(b, 1, {b.array({self}, has_refs)});
    auto error = read_all(one_table(b, root, {{"l", 0, false, true}}));
    ASSERT_TRUE(error.has_value());
}

TEST(DamagedFile, HugeEmptyArraysCostNoMemory) {
    // Width-0 nodes claim 2^24 - 1 elements in eight bytes each.
    RealmBuilder b;
    const auto huge = b.node(0x00, 0xFFFFFF, {});
    const auto huge_refs = b.node(0x40, 0xFFFFFF, {});
    const auto spec = b.array({huge, huge, huge, 0, 0, huge}, has_refs);
    // The cluster has zero rows, so what could grow large here is the spec and table arrays that
    // claim 16777215 entries each.
    const auto table = b.array({spec, 0, leaf(b, 0, {}), tagged(0), 0, 0, 0, huge}, has_refs);
    const auto top = b.array({b.short_strings({"T"}), b.array({table}, has_refs)}, has_refs);
    EXPECT_TRUE(read_all(b.finish(top)).has_value());
    // Names: sixteen million null names in a file of a few hundred bytes.
    const auto names_top = b.array({huge, huge_refs}, has_refs);
    auto error = read_all(b.finish(names_top));
    ASSERT_TRUE(error.has_value());
}

TEST(DamagedFile, SpecColumnsWithoutKeysAreRefused) {
    RealmBuilder b;
    // This spec ends after its types and names, so it has no slot for keys at all; the one below
    // has all six slots but only zeros in its arrays.
    const auto two_slots = b.array({b.array({0, 0}), b.short_strings({"a", "b"})}, has_refs);
    const auto zeros = b.node(0x00, 3, {});
    const auto zero_keys = b.array({zeros, zeros, zeros, tagged(0), tagged(0), zeros}, has_refs);
    for (const auto spec : {two_slots, zero_keys}) {
        // With no rows in the cluster, the error must come from reading the spec and not from a
        // cell.
        const auto table = b.array({spec, 0, leaf(b, 0, {}), tagged(0), 0, 0, 0, 0}, has_refs);
        const auto top = b.array({b.short_strings({"T"}), b.array({table}, has_refs)}, has_refs);
        auto error = read_all(b.finish(top));
        ASSERT_TRUE(error.has_value());
        EXPECT_NE(error->find("has no column key for column"), std::string::npos) << *error;
    }
}

// Inputs the fuzzer found slow, kept so that they stay fast.
TEST(DamagedFile, FuzzerFindings) {
    const auto dir = lumo::testing::source_dir() / "fuzz/regressions/fuzz_realm";
    std::size_t seen = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string data = lumo::testing::read_file(entry.path());
        // The result is dropped on purpose: an input may read well or fail, as long as the call
        // returns.
        read_all(std::vector<std::uint8_t>(data.begin(), data.end()));
        ++seen;
    }
    // Without this count an empty directory would let the test pass having read nothing.
    EXPECT_GE(seen, 3u);
}

TEST(DamagedFile, EveryTruncationAndByteFlipOfABuiltFile) {
    RealmBuilder b;
    const auto strings = b.short_strings({"abc", std::nullopt});
    const auto links = b.array({b.signed_array({0, -1})}, has_refs);
    const auto root = leaf(b, 2, {b.signed_array({7, 8}), strings, b.array({1, 0}), links});
    // The table's key is 3 and both link columns point at table key 3, so its links resolve within
    // the table itself.
    const auto bytes = modern_file(b, {{"A", {{"i", 0}, {"s", 2, true}, {"l", 12, true}, {"ll", 12, false, true}}, root, 3,
                                        {3, 3, 3, 3}}});
    // The undamaged file must read in full; otherwise each damaged copy could stop at the same
    // early error and the deeper readers would go untested.
    ASSERT_FALSE(read_all(bytes).has_value()) << *read_all(bytes);
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        read_all(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n)));
        // Four masks touch the lowest bit, a middle bit, the highest bit and all bits: 0x07
        // becomes 0x06, 0x17, 0x87 and 0xF8. Results are not checked, since a changed cell value,
        // such as 7 turned into 6, still makes a readable file.
        for (std::uint8_t flip : {0x01, 0x10, 0x80, 0xFF}) {
            auto damaged = bytes;
            damaged[n] ^= flip;
            read_all(std::move(damaged));
        }
    }
}

// Legacy files: the same reads, and a search of every indexed column.
std::optional<std::string> read_all_legacy(std::vector<std::uint8_t> bytes) {
    auto opened = realm::open_bytes(std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)));
    if (!opened) return opened.error().display();
    auto group = realm::into_group(std::move(*opened));
    if (!group) return group.error().display();
    // A failed search is kept while reading goes on, so a broken index does not hide the rows from
    // the test. An error from the rows is returned at once and takes precedence over it.
    std::optional<std::string> first;
    for (std::uint64_t n = 0; n < group->table_names.size(); ++n) {
        auto table = group->get_table(n);
        if (!table) return table.error().display();
        for (const auto* column : table->columns()) {
            if (!column->is_indexed()) continue;
            // Each indexed column is searched for all three values whatever its type, so a value
            // of another type than the column's is tried too. Finding nothing is no error.
            for (const auto& v : {Value::integer(0), Value::string("abc"), Value::string("")}) {
                auto found = column->find_first(v);
                if (!found && !first) first = found.error().display();
            }
        }
        auto rows = table->get_rows();
        if (!rows) return rows.error().display();
    }
    return first;
}

Value table_cell(std::vector<Row> rows) {
    return Value{Value::Kind::Table, SubTable{std::make_shared<const std::vector<Row>>(std::move(rows))}};
}

// A sub-table of `n` rows of one Int column.
std::vector<Row> int_rows(std::uint64_t n) {
    // The cells are stored under the name "x", which the sub-table columns in these tests also
    // use. Values repeat from 0 to 99.
    std::vector<Row> rows(n);
    for (std::uint64_t r = 0; r < n; ++r) rows[r].values.emplace("x", Value::integer(std::int64_t(r % 100)));
    return rows;
}

TEST(DamagedLegacyFile, RowCountPastTheFile) {
    RealmBuilder b;
    LegacyWriter w(b);
    const auto leaf = b.array({1, 2});
    // The leaf holds 2 rows, but the last slot, the total, claims 2^40. The row count is taken
    // from that total, so it must be refused before rows are allocated.
    const auto root = b.array({tagged(2), leaf, tagged(std::uint64_t{1} << 40)}, has_refs | inner);
    const auto header = w.header({{"n", ColumnType::Int}});
    auto error = read_all_legacy(w.finish({"T"}, {b.array({header, b.array({root}, has_refs)}, has_refs)}));
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(*error, "Invalid Realm file detected: table 0 claims more rows than the file could hold");
}

TEST(DamagedLegacyFile, SubTableHeaderThatLeadsBackToItself) {
    // The header's sub-spec names the header itself, and the sub-table cell names the data array
    // it sits in: every row read opens the same sub-table again.
    RealmBuilder b;
    const auto types = b.array({5}), names = b.short_strings({"t"}), attributes = b.array({0});
    // The sub-spec is written first and takes 16 bytes, 8 of header and 8 for its one padded
    // element, so the header that follows starts 16 past the current size. The assertion below
    // stops the test if the layout differs and the loop would not close.
    const auto header = b.size() + 16;
    const auto sub_spec = b.array({header}, has_refs, 16);
    ASSERT_EQ(b.array({types, names, attributes, sub_spec}, has_refs, 16), header);
    const auto leaf = b.size();
    // The same arithmetic closes the second loop: the column leaf takes 16 bytes and its one cell
    // names the data array right after it, which in turn names the leaf as its column.
    const auto data = leaf + 16;
    ASSERT_EQ(b.array({data}, has_refs, 16), leaf);
    ASSERT_EQ(b.array({leaf}, has_refs, 16), data);
    LegacyWriter w(b);
    auto error = read_all_legacy(w.finish({"T"}, {b.array({header, data}, has_refs)}));
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(*error, "Invalid Realm file detected: sub-tables nested deeper than 16 levels");
}

TEST(DamagedLegacyFile, OneSubTableSharedByTenThousandCells) {
    const LegacyColumn ints{"x", ColumnType::Int};
    const LegacyColumn shared_column{"s", ColumnType::Table, 0, 0, 0, {ints}};
    // Cells of one row (nested one level down) and cells of many rows of the table itself.
    for (const bool nested : {true, false}) {
        RealmBuilder b;
        LegacyWriter w(b);
        const auto shared_data = w.data({ints}, LegacyWriter::columns_of({ints}, int_rows(1000)));
        // 10000 cells naming one sub-table of 1000 rows would decode to 10 million rows, though
        // the file stores them once. Each sub-table is small by itself, so only a count shared by
        // all of them can stop the read.
        std::vector<std::uint64_t> slots(10000, shared_data);
        const auto cells = b.array(slots, has_refs);
        std::uint64_t top_table = 0;
        if (nested) {
            const LegacyColumn outer{"o", ColumnType::Table, 0, 0, 0, {shared_column}};
            const auto middle_data = b.array({cells}, has_refs);
            // Here the table has a single row, whose sub-table has the 10000 cells; the count has
            // to be carried down into nested sub-tables. In the other case it has to be carried
            // from row to row.
            top_table = b.array({w.header({outer}), b.array({b.array({middle_data}, has_refs)}, has_refs)}, has_refs);
        } else {
            top_table = b.array({w.header({shared_column}), b.array({cells}, has_refs)}, has_refs);
        }
        auto error = read_all_legacy(w.finish({"T"}, {top_table}));
        ASSERT_TRUE(error.has_value()) << nested;
        EXPECT_EQ(*error, "Invalid Realm file detected: file structure is larger than the file could hold") << nested;
    }
}

TEST(DamagedLegacyFile, SearchIndexThatLoops) {
    RealmBuilder b;
    LegacyWriter w(b);
    // 0xFFFFFFFF is the largest 32-bit key, so no search key lies past it and the descent goes
    // into the only child, the node itself.
    const auto keys_inner = b.array({0xFFFFFFFF}, 0, 32);
    const auto inner_loop = b.size();
    ASSERT_EQ(b.array({keys_inner, inner_loop}, has_refs | inner, 16), inner_loop);
    const auto keys_sub = b.array({0, 0x58000000}, 0, 32);
    const auto sub_loop = b.size();
    // The other kind of loop: a node with the context flag whose two entries both lead back to it.
    ASSERT_EQ(b.array({keys_sub, sub_loop, sub_loop}, has_refs | context, 16), sub_loop);
    for (const auto root : {inner_loop, sub_loop}) {
        const auto column = w.int_column({Value::integer(0)}, false);
        const auto header = w.header({{"n", ColumnType::Int, 1}});
        // The indexed column takes two slots, its values and then its index root. The values are
        // sound, so the rows read well and the error returned is the one kept from the search.
        auto error = read_all_legacy(w.finish({"T"}, {b.array({header, b.array({column, root}, has_refs)}, has_refs)}));
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(*error, "Realm file error: Invalid Realm file detected: search index deeper than 64 levels");
    }
}

TEST(DamagedLegacyFile, HugeHeaderArraysCostNoMemory) {
    // Width-0 nodes claim 2^24 - 1 column types, attributes or names in eight bytes each.
    RealmBuilder b;
    LegacyWriter w(b);
    const auto huge = b.node(0x00, 0xFFFFFF, {});
    const auto one = b.array({0});
    const auto data = b.array({w.int_column({Value::integer(1)}, false)}, has_refs);
    // The first header has huge types and attributes beside one name, the second a huge name array
    // beside one type, so each array's claimed size is met in turn.
    for (const auto& header : {b.array({huge, b.short_strings({"a"}), huge}, has_refs), b.array({one, huge, one}, has_refs)}) {
        auto error = read_all_legacy(w.finish({"T"}, {b.array({header, data}, has_refs)}));
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(*error, "Realm file error: Invalid Realm file detected: file structure is larger than the file could hold");
    }
}

TEST(DamagedLegacyFile, EveryTruncationAndByteFlipOfAWrittenFile) {
    RealmBuilder b;
    // Tiny limits make a small file varied: at 2 rows per leaf, 3 rows need two leaves and so an
    // inner node above them. That keeps the file short enough to damage at every byte.
    LegacyWriter w(b, {.leaf_size = 2, .fanout = 2, .index_keys = 2});
    const LegacyColumn sub{"sub", ColumnType::Table, 0, 0, 0, {{"x", ColumnType::Int}}};
    const auto bytes = w.file({
        {"A",
         {{"s", ColumnType::String, 17}, {"t", ColumnType::Timestamp, 16}, {"l", ColumnType::Link, 0, 0},
          {"ll", ColumnType::LinkList, 0, 0}, {"", ColumnType::BackLink, 0, 0, 2}, sub},
         {{Value::string("abc"), Value::string("abcdef"), Value::none()},
          {Value::timestamp({1, 2, 3}), Value::none(), Value::timestamp({-3, 0, 0})},
          {Value::link({0, 1}), Value::none(), Value::link({0, 0})},
          {Value::link_list({{0, 2}, {0, 0}}), Value::link_list({}), Value::link_list({{0, 1}})},
          {Value::backlink({0, 2, {1, 2}}), Value::none(), Value::backlink({0, 2, {0}})},
          {table_cell(int_rows(2)), Value::none(), table_cell(int_rows(0))}}},
    });
    // This also covers the searches, so the index of the written file has to be sound before
    // damage starts.
    ASSERT_FALSE(read_all_legacy(bytes).has_value()) << *read_all_legacy(bytes);
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        read_all_legacy(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n)));
        // With the truncation above, each byte position costs five full reads, so the running time
        // grows faster than the file does.
        for (std::uint8_t flip : {0x01, 0x10, 0x80, 0xFF}) {
            auto damaged = bytes;
            damaged[n] ^= flip;
            read_all_legacy(std::move(damaged));
        }
    }
}

} // namespace
} // namespace dornlet
