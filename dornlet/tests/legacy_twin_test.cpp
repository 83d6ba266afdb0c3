// The real osu!lazer database written again as a legacy file (its columns of the types that
// layout has, in small leaves so that inner nodes occur, with indexes on the hash columns) must
// read back row for row as the original reads.

#include "dornlet/group.hpp"
#include "dornlet/tests/legacy_builder.hpp"
#include "tools/testing/fixtures.hpp"

#include <gtest/gtest.h>

namespace dornlet {
namespace {

using namespace dornlet::testing;

// The path is built during static initialisation, before any test runs; the test itself checks
// with LUMO_REQUIRE_FIXTURE that the file is there.
const std::filesystem::path client_realm = lumo::testing::fixture("mezleca-osu-stuff/data/lazer/client.realm");

// One table's values held twice: `table.cells` by column, as the writer takes them, and `rows` by
// row, as the reader should give them back. A table with two kept columns and three rows has two
// cell vectors of three values and three rows of two values.
struct Twin {
    LegacyTable table;
    std::vector<Row> rows;  // the original rows, cut down to the twin's columns
};

// The columns a legacy file can hold: no Uuid, no lists of values, no nullable floats, no
// back-links.
std::optional<LegacyColumn> legacy_column(const Table& table, const SpecColumn& column) {
    const ColKey key = column.col_key;
    // Bit 16 marks a nullable column and bit 1 an indexed one, so a nullable "Hash" gets 17.
    std::uint64_t attributes = key.nullable() ? 16 : 0;
    const std::string name = column.name.value_or(std::string());
    if (name == "Hash" || name == "MD5Hash") attributes |= 1;
    const auto type = key.type_code();
    // Lists are settled before the switch because a list carries its element's type code: a list
    // of integers has code 0 and would otherwise pass for a plain integer column. Only lists of
    // links (code 12) go through.
    if (key.list()) {
        if (type != 12) return std::nullopt;
        return LegacyColumn{name, ColumnType::LinkList, 0, table.cluster().info().link_targets.at(key.index())};
    }
    switch (type) {
    case 0: return LegacyColumn{name, ColumnType::Int, attributes};
    case 1: return LegacyColumn{name, ColumnType::Bool, attributes};
    case 2: return LegacyColumn{name, ColumnType::String, attributes};
    case 8: return LegacyColumn{name, ColumnType::Timestamp, attributes};
    case 9:
    case 10:
        if (key.nullable()) return std::nullopt;
        return LegacyColumn{name, type == 9 ? ColumnType::Float : ColumnType::Double};
    case 12: return LegacyColumn{name, ColumnType::Link, 0, table.cluster().info().link_targets.at(key.index())};
    default: return std::nullopt;
    }
}

std::vector<Twin> twins_of(const Group& group) {
    std::vector<Twin> out;
    // Each table gives a twin, even one left with no columns. Links hold table numbers, so
    // skipping a table would shift the later ones and make the links point at the wrong tables.
    for (std::uint64_t n = 0; n < group.table_names.size(); ++n) {
        const Table table = *group.get_table(n);
        Twin twin;
        twin.table.name = group.table_names[n];
        for (const auto& column : table.spec().columns) {
            if (auto legacy = legacy_column(table, column)) twin.table.columns.push_back(std::move(*legacy));
        }
        auto rows = table.get_rows();
        // A helper that returns a value can't use the ASSERT macros, so a failed read is thrown
        // and ends the test.
        if (!rows) throw std::runtime_error(rows.error().display());
        // Sized before the rows are read, so that a table without rows still has one (empty) cell
        // vector for each column.
        twin.table.cells.resize(twin.table.columns.size());
        for (const auto& row : *rows) {
            Row cut;
            for (std::size_t c = 0; c < twin.table.columns.size(); ++c) {
                const auto& name = twin.table.columns[c].name;
                // Looked up by name and not by position, because dropped columns make the twin's
                // column numbers differ from the original's.
                const Value value = *row.value(name);
                twin.table.cells[c].push_back(value);
                cut.values.emplace(name, value);
            }
            twin.rows.push_back(std::move(cut));
        }
        out.push_back(std::move(twin));
    }
    return out;
}

TEST(LegacyTwin, EveryRowOfTheRealDatabaseReadsTheSame) {
    LUMO_REQUIRE_FIXTURE(client_realm);
    auto original = realm::into_group(*realm::open(client_realm));
    ASSERT_TRUE(original) << original.error().display();
    const auto twins = twins_of(*original);

    // The whole comparison runs with the writer's `general` option off and on. Builder, writer and
    // counters are new for each pass, so neither can lean on what the other wrote or counted.
    for (const bool general : {false, true}) {
        RealmBuilder b;
        LegacyWriter w(b, {.leaf_size = 4, .fanout = 3, .general = general, .index_keys = 5});
        std::vector<LegacyTable> tables;
        for (const auto& t : twins) tables.push_back(t.table);
        const Group group = group_of(w.file(tables));
        // Shows that the file really is read as the older layout; otherwise the comparison could
        // pass without touching that code.
        ASSERT_FALSE(group.is_modern());
        ASSERT_EQ(group.table_names, original->table_names);

        std::size_t rows_read = 0, searched = 0;
        for (std::uint64_t n = 0; n < twins.size(); ++n) {
            const auto& twin = twins[n];
            auto table = group.get_table(n);
            ASSERT_TRUE(table) << twin.table.name << ": " << table.error().display();
            // With no columns there is nothing to count rows by, so the row count must fail with
            // just this message, and the table is left out of the row comparison.
            if (twin.table.columns.empty()) {
                EXPECT_EQ(table->row_count().error().reason, "No column at index 0: can't load row count") << twin.table.name;
                continue;
            }
            auto rows = table->get_rows();
            ASSERT_TRUE(rows) << twin.table.name << ": " << rows.error().display();
            // Has to stop the test on a mismatch, since the loop below uses the same row number in
            // both lists.
            ASSERT_EQ(rows->size(), twin.rows.size()) << twin.table.name;
            for (std::size_t r = 0; r < rows->size(); ++r) {
                EXPECT_EQ((*rows)[r], twin.rows[r]) << twin.table.name << " row " << r << "\n"
                                                     << (*rows)[r].debug() << "\n" << twin.rows[r].debug();
            }
            rows_read += rows->size();

            // Looks up each non-null value of the indexed columns. The value at the found row is
            // compared, not the row number, because several rows may share a hash and the search
            // may rightly land on another of them.
            for (const auto* column : table->columns()) {
                if (!column->is_indexed()) continue;
                for (const auto& row : twin.rows) {
                    const Value& value = *row.value(*column->name());
                    if (value.is_none()) continue;
                    auto found = column->find_first(value);
                    // Two separate outcomes: the search itself may fail, or it may succeed and
                    // find no row. Both are wrong here, since the value was taken from the table.
                    ASSERT_TRUE(found) << found.error().display();
                    ASSERT_TRUE(found->has_value()) << twin.table.name << " " << value.debug();
                    EXPECT_EQ(*column->get(**found), value) << twin.table.name;
                    ++searched;
                }
            }
        }
        // Lower bounds for each pass: without them, an empty database or a lost index flag would
        // let the loops above check nothing and still pass.
        EXPECT_GT(rows_read, 1000u);
        EXPECT_GT(searched, 300u);  // the hashes of sets, beatmaps, files and skins
    }
}

} // namespace
} // namespace dornlet
