// Reading some cells of a row by column name gives what the whole row holds under those names,
// in both layouts: a name no column has reads as none, and of two columns named alike the first.

#include "dornlet/group.hpp"
#include "dornlet/tests/legacy_builder.hpp"
#include "dornlet/tests/realm_builder.hpp"
#include "tools/testing/fixtures.hpp"

#include <gtest/gtest.h>

#include <set>

namespace dornlet {
namespace {

using namespace dornlet::testing;

// Every name of the table's rows, in two orders, and a name none has.
void expect_picked_as_rows(const Table& table, const std::string& what) {
    // The whole rows are the reference that both ways of picking cells are measured against.
    auto rows = table.get_rows();
    ASSERT_TRUE(rows) << what << ": " << rows.error().display();
    // Starting with the unknown name also means that a table without rows still has something to
    // pick.
    std::set<std::string> names = {"no such column"};
    for (const auto& row : *rows) {
        for (const auto& [name, value] : row.values) names.insert(name);
    }
    // The views point into the strings of `names`, which must stay unchanged while they are used.
    // The set is sorted, so the two orders are ascending and descending; cells must come back in
    // the order asked for, whatever the order of the columns.
    std::vector<std::string_view> forward(names.begin(), names.end());
    std::vector<std::string_view> backward(names.rbegin(), names.rend());
    for (const auto& order : {forward, backward}) {
        // One pick serves both the read of all rows and the reads of single rows below, so using
        // it must not change it.
        const auto pick = table.pick(order);
        auto picked = table.get_picked_rows(pick);
        ASSERT_TRUE(picked) << what << ": " << picked.error().display();
        ASSERT_EQ(picked->size(), rows->size()) << what;
        for (std::size_t r = 0; r < rows->size(); ++r) {
            auto one = table.get_picked(r, pick);
            ASSERT_TRUE(one) << what << " row " << r << ": " << one.error().display();
            // Reading one row alone must agree with the same row of the full read.
            EXPECT_EQ(*one, (*picked)[r]) << what << " row " << r;
            for (std::size_t c = 0; c < order.size(); ++c) {
                const Value* whole = (*rows)[r].value(order[c]);
                // A whole row gives a null pointer for a name it lacks, where a picked row holds a
                // none value in that place.
                EXPECT_EQ((*picked)[r][c], whole ? *whole : Value::none()) << what << " row " << r << " " << order[c];
            }
        }
    }
}

TEST(PickedCells, EveryTableOfTheRealDatabase) {
    const auto path = lumo::testing::fixture("mezleca-osu-stuff/data/lazer/client.realm");
    LUMO_REQUIRE_FIXTURE(path);
    auto group = realm::into_group(*realm::open(path));
    ASSERT_TRUE(group) << group.error().display();
    for (std::uint64_t n = 0; n < group->table_names.size(); ++n) {
        // Goes through the tables by number, so a failure message carries the table's name.
        expect_picked_as_rows(*group->get_table(n), group->table_names[n]);
    }
}

TEST(PickedCells, LegacyTablesWithLinksBackLinksAndANameTwice) {
    RealmBuilder b;
    // Five rows in leaves of two need three leaves, more than the two children a node may have, so
    // the reads go through more than one level of inner nodes.
    LegacyWriter w(b, {.leaf_size = 2, .fanout = 2});
    std::vector<Value> ids, names, again, links, owners, back, titles;
    for (std::uint64_t r = 0; r < 5; ++r) {
        ids.push_back(Value::integer(std::int64_t(r)));
        names.push_back(Value::string("set " + std::to_string(r)));
        again.push_back(Value::string("second " + std::to_string(r)));
        // Row r of each table points to row r of the other: the set's list links to table 1, the
        // map's owner to table 0.
        links.push_back(Value::link_list({{1, r}}));
        owners.push_back(Value::link({0, r}));
        // Only even rows have a back-link, so both filled and empty cells are read. Row 2 holds
        // {0, 3, {2}}: table 0, its column 3 ("Maps"), row 2.
        back.push_back(r % 2 ? Value::none() : Value::backlink({0, 3, {r}}));
        titles.push_back(Value::string("map " + std::to_string(r)));
    }
    const Group group = group_of(w.file({
        {"class_Set",
         {{"ID", ColumnType::Int}, {"Name", ColumnType::String}, {"Name", ColumnType::String},
          {"Maps", ColumnType::LinkList, 0, 1}},
         {ids, names, again, links}},
        {"class_Map", {{"Owner", ColumnType::Link, 0, 0}, {"", ColumnType::BackLink, 0, 0, 3}, {"Title", ColumnType::String}},
         {owners, back, titles}},
    }));
    ASSERT_FALSE(group.is_modern());
    for (std::uint64_t n = 0; n < group.table_names.size(); ++n) expect_picked_as_rows(*group.get_table(n), group.table_names[n]);
    const Table sets = *group.get_table(0);
    const std::string_view name[] = {"Name"};
    // Pins the rule for equal names to a known value: "set 2" from the first column, not "second
    // 2". The comparison with whole rows alone would also pass if both took the second.
    EXPECT_EQ(sets.get_picked(2, sets.pick(name))->front(), Value::string("set 2"));
}

} // namespace
} // namespace dornlet
