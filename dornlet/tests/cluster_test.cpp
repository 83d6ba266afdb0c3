#include "dornlet/cluster/column.hpp"
#include "dornlet/cluster/value.hpp"
#include "dornlet/group.hpp"
#include "dornlet/tests/realm_builder.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <latch>
#include <thread>

namespace dornlet {
namespace {

using namespace dornlet::testing;

enum : std::uint64_t { Int = 0, Bool = 1, String = 2, Binary = 4, Mixed = 6, Ts = 8, Float = 9, Double = 10,
                       LinkT = 12, BackLink = 14, ObjectId = 15, Uuid = 17 };

std::vector<std::uint8_t> bytes_of(std::size_t n, std::uint8_t first) {
    std::vector<std::uint8_t> out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = std::uint8_t(first + i);
    return out;
}

// Five tables: Items (every cell type, 4 rows), Targets (a key array with a repeated key),
// Tree (an inner root over three compact leaves), Empty, and NoTargets (links without targets).
std::vector<std::uint8_t> sample_file() {
    RealmBuilder b;
    const std::int64_t marker = 123456;
    const double nan = std::nan("");
    const auto seconds = b.signed_array({marker, 0, -1, marker, 1763000000});
    const auto nanos = b.signed_array({500000000, -500000000, 0, 35153300});
    const auto mixed = b.array({b.signed_array({0, (5 << 8) | 1, (-2 * 256) | 1, (1 << 8) | 2}), 0, 0, 0}, has_refs);
    const auto link_list = b.signed_array({-1, 4, 99});
    const auto int_list = b.array({tagged(3), b.signed_array({1, 2, 3}), b.signed_array({4, 5}), tagged(5)}, has_refs | inner);

    const std::vector<ColumnDef> item_columns = {
        {"i", Int}, {"ni", Int, true}, {"b", Bool, true}, {"s", String, true}, {"ls", String, true},
        {"bin", Binary, true}, {"ts", Ts, true}, {"f", Float, true}, {"d", Double}, {"oid", ObjectId, true},
        {"uuid", Uuid, true}, {"mix", Mixed, true}, {"link", LinkT, true}, {"links", LinkT, false, true},
        {"ints", Int, false, true}, {std::nullopt, Int}, {std::nullopt, BackLink}, {"absent_float", Float, true},
        {"missing", Int},
    };
    const std::vector<std::uint64_t> item_slots = {
        b.signed_array({-5, 1, 300, 7}),
        b.signed_array({7, 1, 7, 3, 9}),
        b.array({0, 1, 3, 2}),
        b.short_strings({"ab", std::nullopt, "", "h\xC3\xA9llo"}),
        b.long_blobs({std::string("abc\0", 4), std::nullopt, std::string("ab\0\0", 4), std::string("\xFF" "a")}),
        b.small_blobs({std::string("\x01\x02"), std::nullopt, std::string(), std::string("\x00", 1)}),
        b.array({seconds, nanos}, has_refs),
        b.floats({1.5f, float(nan), -2.0f, 3.0f}),
        b.doubles({nan, 0.25, -1e300, 2.0}),
        b.fixed_bytes({bytes_of(12, 1), std::nullopt, bytes_of(12, 100), bytes_of(12, 200)}, 12),
        b.fixed_bytes({bytes_of(16, 0), bytes_of(16, 16), std::nullopt, bytes_of(16, 48)}, 16),
        mixed,
        b.array({5, 0, 100, 11}),
        b.array({link_list, 0}, has_refs),
        b.array({int_list, 0, 0, 0}, has_refs),
        b.signed_array({1, 2, 3, 4}),
        b.array({0, 0, 0, 0}, has_refs),
        0,
    };
    std::vector<std::uint64_t> opposite(item_columns.size(), 0);
    opposite[12] = opposite[13] = 5;

    const auto target_leaf = b.array({b.array({10, 4, 7, 4}), b.short_strings({"t0", "t1", "t2", "t3"})}, has_refs);

    auto numbers = [&](std::uint64_t first, std::uint64_t n) {
        std::vector<std::uint64_t> v;
        for (std::uint64_t i = 0; i < n; ++i) v.push_back(first + i);
        return b.array(v);
    };
    const auto tree_root = b.array({0, tagged(1), tagged(0), leaf(b, 256, {numbers(0, 256)}),
                                    leaf(b, 256, {numbers(256, 256)}), leaf(b, 10, {numbers(512, 10)}), 0},
                                   has_refs | inner);

    return modern_file(b, {
        {"Items", item_columns, leaf(b, 4, item_slots), 1, opposite},
        {"Targets", {{"name", String}}, target_leaf, 5, {}},
        {"Tree", {{"n", Int}}, tree_root, 7, {}},
        {"Empty", {{"x", Int}}, leaf(b, 0, {0}), 9, {}},
        {"NoTargets", {{"l", LinkT, true}, {"ll", LinkT, false, true}},
         leaf(b, 1, {b.array({1}), b.array({b.signed_array({0, 1})}, has_refs)}), 11, {}},
    });
}

class ClusterFile : public ::testing::Test {
protected:
    Group group = group_of(sample_file());
    Table table(std::uint64_t n) { return *group.get_table(n); }
};

TEST_F(ClusterFile, GroupNamesAndMissingTables) {
    EXPECT_EQ(group.table_names, (std::vector<std::string>{"Items", "Targets", "Tree", "Empty", "NoTargets"}));
    EXPECT_TRUE(group.is_modern());
    EXPECT_TRUE(group.get_table(4));
    auto missing = group.get_table(5);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().display(), "Table not found with name '<table 5>'");
}

TEST_F(ClusterFile, EveryCellType) {
    auto rows = table(0).get_rows();
    ASSERT_TRUE(rows) << rows.error().display();
    ASSERT_EQ(rows->size(), 4u);
    auto v = [&](std::size_t r, const char* name) {
        const Value* value = (*rows)[r].value(name);
        EXPECT_NE(value, nullptr) << name;
        return value ? *value : Value::none();
    };
    const Value none;
    struct Case { std::size_t row; const char* column; Value expected; };
    const std::vector<Case> cases = {
        {0, "i", Value::integer(-5)}, {2, "i", Value::integer(300)},
        {0, "ni", Value::integer(1)}, {1, "ni", none}, {2, "ni", Value::integer(3)}, {3, "ni", Value::integer(9)},
        {0, "b", Value::boolean(false)}, {1, "b", Value::boolean(true)}, {2, "b", none}, {3, "b", Value::boolean(true)},
        {0, "s", Value::string("ab")}, {1, "s", none}, {2, "s", Value::string("")}, {3, "s", Value::string("h\xC3\xA9llo")},
        {0, "ls", Value::string("abc")}, {1, "ls", none}, {2, "ls", Value::string(std::string("ab\0", 3))},
        {3, "ls", Value::string("\xEF\xBF\xBD" "a")},
        {0, "bin", Value::binary({1, 2})}, {1, "bin", none}, {2, "bin", Value::binary({})}, {3, "bin", Value::binary({0})},
        {0, "ts", Value::timestamp(*cluster::timestamp_from_parts(0, 500000000))},
        {1, "ts", Value::timestamp(*cluster::timestamp_from_parts(-1, 500000000))},
        {2, "ts", none},
        {3, "ts", Value::timestamp(*cluster::timestamp_from_parts(1763000000, 35153300))},
        {0, "f", Value::float32(1.5f)}, {1, "f", none}, {2, "f", Value::float32(-2.0f)},
        {1, "d", Value::float64(0.25)}, {2, "d", Value::float64(-1e300)},
        {1, "oid", none}, {2, "uuid", none},
        {0, "mix", none}, {1, "mix", Value::integer(5)}, {2, "mix", Value::integer(-2)}, {3, "mix", Value::boolean(true)},
        {0, "link", Value::link({1, 3})},  // key 4 is held twice: the later row wins
        {1, "link", none}, {2, "link", none}, {3, "link", Value::link({1, 0})},
        {0, "links", Value::link_list({{1, 3}})}, {1, "links", Value::link_list({})}, {3, "links", Value::link_list({})},
        {0, "ints", Value::list({Value::integer(1), Value::integer(2), Value::integer(3), Value::integer(4), Value::integer(5)})},
        {1, "ints", Value::list({})},
        {0, "", Value::integer(1)}, {3, "", Value::integer(4)},
        {0, "absent_float", Value::float32(0.0f)}, {0, "missing", Value::integer(0)},
    };
    for (const auto& c : cases) EXPECT_EQ(v(c.row, c.column), c.expected) << c.column << " row " << c.row;
    EXPECT_EQ(v(0, "oid"), Value::object_id({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    const Value uuid_value = v(3, "uuid");
    const auto* uuid = uuid_value.get_if<std::array<std::uint8_t, 16>>();
    ASSERT_NE(uuid, nullptr);
    EXPECT_EQ((*uuid)[0], 48);
    EXPECT_TRUE(std::isnan(*v(0, "d").get_if<double>()));  // not nullable: NaN stays
    EXPECT_TRUE((*rows)[0].backlinks.empty());
    EXPECT_EQ((*rows)[0].values.size(), 18u);
}

TEST_F(ClusterFile, ColumnHandles) {
    const Table items = table(0);
    ASSERT_EQ(items.modern_columns().size(), 18u);  // the back-link column is left out
    const ClusterColumn& ni = items.modern_columns()[1];
    EXPECT_EQ(*ni.name(), "ni");
    EXPECT_TRUE(ni.is_nullable());
    EXPECT_EQ(*ni.count(), 4u);
    EXPECT_TRUE(*ni.is_null(1));
    EXPECT_EQ(*ni.get(3), Value::integer(9));
    EXPECT_FALSE(*items.modern_columns()[14].is_null(1));  // an empty list is a value
    EXPECT_FALSE(items.modern_columns()[15].name());
    EXPECT_EQ(ni.find_first(Value::integer(1)).error().file.reason,
              "searching indexed columns is not supported for the modern file formats");
}

TEST_F(ClusterFile, TreeShapesAndRowBounds) {
    const Table tree = table(2);
    EXPECT_EQ(*tree.row_count(), 522u);
    EXPECT_EQ(*tree.get_row(300)->value("n"), Value::integer(300));
    EXPECT_EQ(*tree.get_row(521)->value("n"), Value::integer(521));
    EXPECT_EQ(tree.get_row(522).error().display(), "Realm file error: Invalid Realm file detected: row 522 out of bounds for table 2");
    auto leaves = *tree.cluster().leaves();
    EXPECT_EQ(leaves->offsets, (std::vector<std::uint64_t>{0, 256, 512}));
    EXPECT_EQ(leaves->leaves[2].compact, 10u);
    auto at = *leaves->locate(2, 300);
    EXPECT_EQ(at.leaf, &leaves->leaves[1]);
    EXPECT_EQ(at.position, 44u);
    auto keys = *tree.cluster().info().key_rows(tree.cluster().shared->realm);
    EXPECT_EQ(keys->at(512), 512u);  // the third child's keys start at 2 << 8
    EXPECT_EQ(keys->size(), 522u);

    const Table empty = table(3);
    EXPECT_EQ(*empty.row_count(), 0u);
    EXPECT_TRUE(empty.get_rows()->empty());
    EXPECT_EQ(empty.get_row(0).error().file.reason, "row 0 out of bounds for table 3");
}

TEST_F(ClusterFile, LinksWithoutTargets) {
    const Table t = table(4);
    // A single link fails the row; a link list drops what it cannot resolve.
    EXPECT_EQ(t.get_row(0).error().file.reason, "no link target found for column key 0 in table 4");
    EXPECT_EQ(t.get_rows().error().reason, "no link target found for column key 0 in table 4");
    EXPECT_EQ(*t.modern_columns()[1].get(0), Value::link_list({}));
}

TEST_F(ClusterFile, CachesFillSafelyFromManyThreads) {
    std::vector<std::jthread> threads;
    std::vector<std::size_t> counts(8);
    std::latch start(static_cast<std::ptrdiff_t>(counts.size()));
    for (std::size_t i = 0; i < counts.size(); ++i) {
        threads.emplace_back([&, i] {
            start.arrive_and_wait();  // every thread finds the caches empty
            auto items = group.get_table(0)->get_rows();
            auto tree = group.get_table(2)->get_rows();
            counts[i] = (items ? items->size() : 0) + (tree ? tree->size() : 0);
        });
    }
    threads.clear();
    for (auto c : counts) EXPECT_EQ(c, 4u + 522u);
}

TEST(ClusterValues, MixedSubTypes) {
    RealmBuilder b;
    const double d = 2.5;
    const float f = -1.5f;
    std::uint64_t d_bits, f_bits = 0;
    std::memcpy(&d_bits, &d, 8);
    std::memcpy(&f_bits, &f, 4);
    const auto composite = b.signed_array({(0 << 8) | 1 | 32, (1 << 8) | 11, (2 << 8) | 10, (0 << 8) | 3, (0 << 8) | 9,
                                           (0 << 8) | 13, 4, (1 << 8) | 5});
    const auto mixed = b.array({composite, b.array({std::uint64_t(-7), d_bits, f_bits}, 0, 64), b.signed_array({0, 250000000}),
                                b.small_blobs({std::string("hi"), std::string("")})},
                               has_refs);
    auto realm = shared(b.finish(0));
    auto at = [&](std::uint64_t p) { return cluster::read_mixed_element(realm, RealmRef{mixed}, p); };
    EXPECT_EQ(*at(0), Value::integer(-7));  // bits 5-7 set: the value lives in slot 1
    EXPECT_EQ(*at(1), Value::float64(2.5));
    EXPECT_EQ(*at(2), Value::float32(-1.5f));
    EXPECT_EQ(*at(3), Value::string("hi"));
    EXPECT_EQ(*at(4), Value::timestamp(*cluster::timestamp_from_parts(0, 250000000)));
    EXPECT_EQ(at(5).error().reason, "mixed sub-type 12 is not supported");
    EXPECT_EQ(at(6).error().reason, "mixed sub-type 3 is not supported");
    EXPECT_EQ(*at(7), Value::binary({1}));
}

TEST(ClusterValues, FixedBytesCountAndWidthRules) {
    RealmBuilder b;
    std::vector<std::uint8_t> payload(97, 0);
    const auto fixed = b.node(0x10 | 1, 97, payload);
    const auto all_null = b.node(0x10, 0, {});
    const std::uint8_t slot[] = {0x00, 0x00, 0x80, 0x3F, 0, 0, 0, 0};
    const auto wide_float = b.node(0x08 | 4, 1, slot);
    const auto odd_width = b.node(0x08 | 2, 1, slot);
    auto realm = shared(b.finish(0));
    EXPECT_TRUE(cluster::read_fixed_bytes_element(realm, RealmRef{fixed}, 7, 12));
    EXPECT_EQ(cluster::read_fixed_bytes_element(realm, RealmRef{fixed}, 8, 12).error().reason, "index 8 out of bounds (8 elements)");
    EXPECT_FALSE(*cluster::read_fixed_bytes_element(realm, RealmRef{all_null}, 3, 16));
    EXPECT_EQ(**cluster::read_float_element(realm, RealmRef{wide_float}, 0, false), 1.0f);
    EXPECT_EQ(cluster::read_float_element(realm, RealmRef{odd_width}, 0, false).error().reason, "invalid width 2 for float column");
    EXPECT_EQ(cluster::read_double_element(realm, RealmRef{odd_width}, 0, false).error().reason, "invalid width 2 for double column");
    EXPECT_EQ(**cluster::read_double_element(realm, RealmRef{wide_float}, 0, false), std::bit_cast<double>(std::uint64_t{0x3F800000}));
}

TEST(ClusterValues, UnsupportedTypes) {
    RealmBuilder b;
    const auto col = b.array({1});
    const auto list = b.array({b.array({1, 2})}, has_refs);
    const auto empty_list = b.array({b.array({})}, has_refs);
    auto bytes = modern_file(b, {{"T", {{"old", 3}, {"mixlist", Mixed, false, true}, {"none", Mixed, false, true}},
                                  leaf(b, 1, {col, list, empty_list}), 0, {}}});
    auto group = group_of(bytes);
    const Table t = *group.get_table(0);
    EXPECT_EQ(t.modern_columns()[0].get(0).error().reason, "column type 3 is not supported in the modern format reader");
    EXPECT_EQ(t.modern_columns()[1].get(0).error().reason, "list of column type 6 is not supported");
    EXPECT_EQ(*t.modern_columns()[2].get(0), Value::list({}));
}

} // namespace
} // namespace dornlet
