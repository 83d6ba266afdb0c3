// The B+trees of legacy columns and the column kinds over them: element counts, the null rules of
// every element type, descent through compact and general inner nodes, strings in their three
// encodings and timestamps.

#include "dornlet/column/bptree.hpp"
#include "dornlet/column/column.hpp"
#include "dornlet/column/string.hpp"
#include "dornlet/column/timestamp.hpp"
#include "dornlet/tests/legacy_builder.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <limits>

namespace dornlet {
namespace {

using namespace dornlet::testing;

template <class E>
BpTree<E> tree_at(const SharedRealm& realm, std::uint64_t ref, typename E::Context context = {}) {
    auto tree = BpTree<E>::from_ref(realm, RealmRef{ref}, std::move(context));
    if (!tree) throw std::runtime_error(tree.error().display());
    return std::move(*tree);
}

// Nodes built one by one; the file is finished once all of them are there.
struct Nodes {
    RealmBuilder b;
    SharedRealm realm;
    SharedRealm done() { return realm = shared(b.finish(0, 9)); }
};

TEST(LegacyTree, CountsOfLeavesAndInnerRoots) {
    Nodes n;
    const auto nullable5 = n.b.signed_array({99, 1, 99, 0, 7});
    const auto nullable_bool1 = n.b.array({2});
    const auto empty_inner = n.b.array({}, has_refs | inner);
    const auto plain = n.b.array({4, 5, 6});
    const auto inner201 = n.b.array({tagged(50), plain, plain, 201}, has_refs | inner);
    const auto realm = n.done();

    auto ints = tree_at<element::NullableInt>(realm, nullable5);
    EXPECT_EQ(*ints.count(), 4u);
    EXPECT_EQ(*ints.get(0), 1);                  // slot 1
    EXPECT_EQ(*ints.get(1), std::nullopt);       // slot 2 holds the null value
    EXPECT_TRUE(*ints.is_null(1));
    EXPECT_EQ(*ints.get(2), 0);                  // 0 is a value like any other
    EXPECT_FALSE(*ints.is_null(2));
    EXPECT_EQ(*tree_at<element::NullableBool>(realm, nullable_bool1).count(), 0u);
    EXPECT_EQ(*tree_at<element::Int>(realm, empty_inner).count(), 0u);
    EXPECT_EQ(*tree_at<element::Int>(realm, inner201).count(), 100u);
    EXPECT_EQ(*tree_at<element::Int>(realm, plain).count(), 3u);

    auto leaf_root = tree_at<element::Int>(realm, plain);
    EXPECT_TRUE(leaf_root.root_is_leaf());
    EXPECT_EQ(leaf_root.root_as_node().error().display(), "Invalid Realm file detected: Root is not a B+Tree node");
    EXPECT_TRUE(tree_at<element::Int>(realm, inner201).root_as_node());
}

TEST(LegacyTree, ElementTypesAndTheirNulls) {
    Nodes n;
    const auto rows = n.b.array({4, 0, 7});
    const auto empty_rows = n.b.array({});
    const auto backlink_rows = n.b.array({2, 9});
    const auto links = n.b.array({0, 1, 6});
    const auto link_lists = n.b.array({0, tagged(3), rows}, has_refs);
    const auto backlinks = n.b.array({0, 23, backlink_rows, empty_rows}, has_refs);
    const auto subtables = n.b.array({0, 9}, has_refs);
    const auto header = n.b.array({n.b.array({}), n.b.short_strings({}), n.b.array({})}, has_refs);
    const auto bools = n.b.array({0, 1, 3});
    const auto nullable_bools = n.b.array({2, 1, 2, 0});
    const auto realm = n.done();

    auto link = tree_at<element::LinkElement>(realm, links, {5});
    EXPECT_EQ(*link.get(0), std::nullopt);
    EXPECT_TRUE(*link.is_null(0));
    EXPECT_EQ(*link.get(1), (Link{5, 0}));
    EXPECT_EQ(*link.get(2), (Link{5, 5}));

    auto lists = tree_at<element::LinkList>(realm, link_lists, {2});
    EXPECT_TRUE(lists.get(0)->empty());
    EXPECT_TRUE(lists.get(1)->empty());
    EXPECT_EQ(*lists.get(2), (std::vector<Link>{{2, 4}, {2, 0}, {2, 7}}));
    for (std::uint64_t i = 0; i < 3; ++i) EXPECT_FALSE(*lists.is_null(i));

    auto back = tree_at<element::BacklinkElement>(realm, backlinks, {3, 1});
    EXPECT_EQ(*back.get(0), std::nullopt);
    EXPECT_FALSE(*back.is_null(0));
    EXPECT_EQ(*back.get(1), (Backlink{3, 1, {11}}));
    EXPECT_EQ(*back.get(2), (Backlink{3, 1, {2, 9}}));
    EXPECT_EQ(*back.get(3), (Backlink{3, 1, {}}));

    auto sub = tree_at<element::Subtable>(realm, subtables, {RealmRef{header}});
    for (std::uint64_t i = 0; i < 2; ++i) {
        EXPECT_EQ(*sub.get(i), std::nullopt);
        EXPECT_TRUE(*sub.is_null(i));
    }

    auto plain_bools = tree_at<element::Bool>(realm, bools);
    EXPECT_EQ(*plain_bools.get(0), false);
    EXPECT_EQ(*plain_bools.get(2), true);
    EXPECT_FALSE(*plain_bools.is_null(0));
    auto optional_bools = tree_at<element::NullableBool>(realm, nullable_bools);
    EXPECT_EQ(*optional_bools.count(), 3u);
    EXPECT_EQ(*optional_bools.get(0), true);
    EXPECT_EQ(*optional_bools.get(1), std::nullopt);
    EXPECT_EQ(*optional_bools.get(2), false);
    EXPECT_TRUE(*optional_bools.is_null(1));
}

TEST(LegacyTree, DescentThroughCompactAndGeneralInnerNodes) {
    for (const bool general : {false, true}) {
        RealmBuilder b;
        LegacyWriter w(b, {.leaf_size = 3, .fanout = 2, .general = general});
        std::vector<Value> cells;
        for (int i = 0; i < 23; ++i) cells.push_back(Value::integer(i * 10 - 50));
        const auto root = w.int_column(cells, false);
        const auto realm = shared(b.finish(0, 9));
        auto tree = tree_at<element::Int>(realm, root);
        EXPECT_FALSE(tree.root_is_leaf());
        ASSERT_EQ(*tree.count(), 23u);
        for (std::uint64_t i = 0; i < 23; ++i) EXPECT_EQ(*tree.get(i), std::int64_t(i) * 10 - 50) << general << " " << i;
    }
}

TEST(LegacyTree, DamagedNodesFail) {
    Nodes n;
    const auto leaf = n.b.array({1, 2});
    const auto zero_per_child = n.b.array({1, leaf, tagged(2)}, has_refs | inner);
    const auto long_list = n.b.array({tagged(1), n.b.array({3}), tagged(1)}, has_refs | inner);
    const auto lists = n.b.array({long_list}, has_refs);
    const auto bad_child = n.b.array({tagged(2), leaf + 4, tagged(2)}, has_refs | inner);
    const auto realm = n.done();

    EXPECT_FALSE(tree_at<element::Int>(realm, zero_per_child).get(0));
    auto list = tree_at<element::LinkList>(realm, lists, {0}).get(0);
    ASSERT_FALSE(list);
    EXPECT_EQ(list.error().kind, RealmFileError::Kind::Unsupported);
    EXPECT_EQ(tree_at<element::Int>(realm, bad_child).get(0).error().reason, "RealmRef must be a multiple of 8");
    EXPECT_EQ(tree_at<element::Int>(realm, leaf).get(2).error().reason, "Index out of bounds: 2 >= 2");
}

// One table of one column, read back through the table's column interface.
struct OneColumn {
    Group group;
    std::shared_ptr<const Column> column() const {
        auto table = group.get_table(0);
        if (!table) throw std::runtime_error(table.error().display());
        return table->header().columns.at(0);
    }
};

OneColumn one_column(LegacyColumn def, std::vector<Value> cells, LegacyOptions options = {}) {
    RealmBuilder b;
    LegacyWriter w(b, options);
    return {group_of(w.file({{"T", {std::move(def)}, {std::move(cells)}}}))};
}

// The same stored bytes at each width: all ones is -1 from 8 bits up, while the narrow widths
// 1, 2 and 4 hold small unsigned numbers.
TEST(LegacyTree, IntegerLeavesAreSignedFromEightBits) {
    const struct {
        int width;
        std::vector<std::int64_t> stored;
        std::vector<std::int64_t> read;
    } cases[] = {
        {1, {1, 0}, {1, 0}},
        {4, {15, 7}, {15, 7}},
        {8, {-1, 127, -128}, {-1, 127, -128}},
        {16, {-1, -129, 32767}, {-1, -129, 32767}},
        {32, {-1, -40000, 2147483647}, {-1, -40000, 2147483647}},
        {64, {-1, std::numeric_limits<std::int64_t>::min()}, {-1, std::numeric_limits<std::int64_t>::min()}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        Nodes n;
        const auto leaf = n.b.signed_array(c.stored, c.width);
        const auto realm = n.done();
        const auto tree = tree_at<element::Int>(realm, leaf);
        for (std::size_t i = 0; i < c.read.size(); ++i) EXPECT_EQ(*tree.get(i), c.read[i]);
    }
}

TEST(LegacyColumns, IntegersAndDoubles) {
    // Negative integers stored at narrow widths, as a writer picks the narrowest one that holds
    // the leaf's values.
    const std::vector<Value> ints = {Value::integer(-1), Value::integer(300), Value::integer(-129), Value::integer(0)};
    auto plain = one_column({"i", ColumnType::Int}, ints).column();
    for (std::uint64_t r = 0; r < ints.size(); ++r) EXPECT_EQ(*plain->get(r), ints[r]);
    EXPECT_FALSE(*plain->is_null(0));

    const std::vector<Value> optional = {Value::integer(0), Value::none(), Value::integer(-7)};
    auto nullable = one_column({"n", ColumnType::Int, 16}, optional).column();
    for (std::uint64_t r = 0; r < optional.size(); ++r) EXPECT_EQ(*nullable->get(r), optional[r]);
    EXPECT_TRUE(*nullable->is_null(1));
    EXPECT_TRUE(nullable->is_nullable());

    auto doubles = one_column({"d", ColumnType::Double}, {Value::float64(0.1)}).column();
    EXPECT_EQ(std::bit_cast<std::uint64_t>(*doubles->get(0)->get_if<double>()), std::bit_cast<std::uint64_t>(0.1));
    auto floats = one_column({"f", ColumnType::Float, 1}, {Value::float32(2.5f)}).column();
    EXPECT_EQ(*floats->get(0), Value::float32(2.5f));
    EXPECT_TRUE(floats->is_indexed());
    // The attribute is set, but float columns are given no index.
    EXPECT_EQ(floats->find_first(Value::float32(2.5f)).error().display(), "Column 'f' is not indexed");
}

TEST(LegacyColumns, StringsInEveryEncoding) {
    using S = LegacyOptions::Strings;
    for (const auto encoding : {S::Short, S::Small, S::Long, S::Auto}) {
        std::vector<Value> cells = {Value::string("abc"), Value::none(), Value::string(""), Value::string("h\xC3\xA9llo")};
        // Short-string slots hold at most 63 bytes.
        if (encoding != S::Short) cells.push_back(Value::string(std::string(70, 'x')));
        for (const std::size_t leaf_size : {std::size_t{1000}, std::size_t{2}}) {
            const LegacyOptions options{.leaf_size = leaf_size, .fanout = 2, .strings = encoding};
            auto nullable = one_column({"s", ColumnType::String, 16}, cells, options).column();
            auto plain = one_column({"s", ColumnType::String}, cells, options).column();
            const std::string where = "encoding " + std::to_string(int(encoding)) + ", leaf " + std::to_string(leaf_size);
            ASSERT_EQ(*nullable->count(), cells.size()) << where;
            ASSERT_EQ(*plain->count(), cells.size()) << where;
            for (std::uint64_t r = 0; r < cells.size(); ++r) {
                const Value expected = cells[r].is_none() ? Value::string("") : cells[r];
                EXPECT_EQ(*nullable->get(r), cells[r]) << where << " row " << r;
                EXPECT_EQ(*plain->get(r), expected) << where << " row " << r;
                EXPECT_EQ(*nullable->is_null(r), cells[r].is_none()) << where << " row " << r;
                EXPECT_FALSE(*plain->is_null(r));
            }
        }
    }
}

TEST(LegacyColumns, StringCountsOfLeafAndInnerRoots) {
    Nodes n;
    const auto five = n.b.short_strings({"a", "b", "c", "d", "e"});
    const auto inner2001 = n.b.array({tagged(500), five, five, 2001}, has_refs | inner);
    const auto realm = n.done();
    EXPECT_EQ(*(*StringColumn::make(realm, RealmRef{five}, std::nullopt, {}, "s"))->count(), 5u);
    EXPECT_EQ(*(*StringColumn::make(realm, RealmRef{inner2001}, std::nullopt, {}, "s"))->count(), 1000u);
}

TEST(LegacyColumns, Timestamps) {
    // Seconds and nanoseconds written as they stand, at 64 bits.
    struct Case {
        std::optional<std::int64_t> seconds;
        std::int64_t nanoseconds;
        std::optional<std::string> expected;  // none: the cell reads as None
    };
    const std::int64_t far = std::int64_t{1} << 50;
    const std::vector<Case> cases = {
        {0, 500'000'000, "1970-01-01T00:00:00Z"},
        {-1, 0, "1969-12-31T23:59:59Z"},
        {59, 1'500'000'000, "1970-01-01T00:00:60.5Z"},
        {58, 1'500'000'000, std::nullopt},
        {59, 2'000'000'000, std::nullopt},
        {10, -500'000'000, std::nullopt},  // its low 32 bits are 3,794,967,296
        {1'763'000'000, 35'153'300, "2025-11-13T02:13:20.0351533Z"},
        {far, 0, std::nullopt},
        {std::nullopt, 0, std::nullopt},
    };
    Nodes n;
    std::vector<std::int64_t> seconds = {std::numeric_limits<std::int64_t>::min()}, nanos;
    for (const auto& c : cases) {
        seconds.push_back(c.seconds.value_or(std::numeric_limits<std::int64_t>::min()));
        nanos.push_back(c.nanoseconds);
    }
    nanos.pop_back();  // the null cell has no nanoseconds: reading them would fail
    const auto pair = n.b.array({n.b.signed_array(seconds, 64), n.b.signed_array(nanos, 64)}, has_refs);
    const auto no_nanos = n.b.array({n.b.signed_array(seconds, 64), 0}, has_refs);
    const auto realm = n.done();
    auto column = *TimestampColumn::make(realm, RealmRef{pair}, std::nullopt, {}, "t");
    ASSERT_EQ(*column->count(), cases.size());
    for (std::uint64_t r = 0; r < cases.size(); ++r) {
        const auto v = column->get(r);
        ASSERT_TRUE(v) << r << ": " << v.error().display();
        if (!cases[r].expected) {
            EXPECT_TRUE(v->is_none()) << r << ": " << v->debug();
        } else {
            ASSERT_EQ(v->kind, Value::Kind::Timestamp) << r;
            EXPECT_EQ(v->get_if<Timestamp>()->iso8601(), *cases[r].expected) << r;
        }
    }
    EXPECT_TRUE(*column->is_null(cases.size() - 1));
    EXPECT_FALSE(*column->is_null(0));

    auto refused = TimestampColumn::make(realm, RealmRef{no_nanos}, std::nullopt, {}, "t");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, RealmFileError::Kind::InvalidRealmFile);
}

TEST(LegacyColumns, AttributesAndDebugForms) {
    struct Case { std::uint64_t bits; const char* text; };
    const Case cases[] = {
        {0, "ColumnAttributes"},
        {17, "ColumnAttributes { indexed: true, nullable: true }"},
        {2 | 8 | 64, "ColumnAttributes { unique: true, strong_links: true }"},
    };
    for (const auto& c : cases) EXPECT_EQ(ColumnAttributes{c.bits}.debug(), c.text);

    auto link = one_column({"l", ColumnType::Link, 0, 4}, {Value::link({4, 0})}).column();
    EXPECT_TRUE(link->debug().starts_with("ColumnImpl { tree: BpTree { root: Array { node: RealmNode {")) << link->debug();
    EXPECT_TRUE(link->debug().ends_with("context: LinkColumnContext { target_table_index: 4 } }, attributes: ColumnAttributes, "
                                        "name: Some(\"l\") }"))
        << link->debug();
    auto text = one_column({"s", ColumnType::String, 1}, {Value::string("x")}).column();
    EXPECT_TRUE(text->debug().starts_with("StringColumn { root: Array {")) << text->debug();
    EXPECT_NE(text->debug().find("index: Some(Index { array: "), std::string::npos) << text->debug();
    EXPECT_TRUE(text->debug().ends_with("attributes: ColumnAttributes { indexed: true }, name: \"s\" }")) << text->debug();
}

} // namespace
} // namespace dornlet
