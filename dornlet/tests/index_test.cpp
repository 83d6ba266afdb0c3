// The search index of legacy columns: the byte forms and keys of searched values, the lookup
// through inner nodes, sub-indexes and row lists, and its events.

#include "dornlet/group.hpp"
#include "dornlet/index.hpp"
#include "dornlet/tests/legacy_builder.hpp"
#include "tools/testing/log_capture.hpp"

#include <gtest/gtest.h>

namespace dornlet {
namespace {

using namespace dornlet::testing;
using lumo::testing::LogCapture;
using lumo::log::Level;

// Dereferences the result unchecked, so it is only for values that have a search form. The types
// without one, such as doubles and null, are tested on search_bytes directly.
std::vector<std::uint8_t> bytes_of(const Value& v) { return *index::search_bytes(v); }

TEST(SearchIndex, KeysOfSearchBytes) {
    struct Case {
        Value value;
        std::uint64_t offset;
        std::uint32_t key;
    };
    // A key is four bytes read from the offset, first byte highest. The byte 0x58 stands right
    // after the last byte of the value and zeros fill the rest, so "ab" gives 61 62 58 00. An
    // offset equal to the length gives 0x58000000 and one past that gives 0, as "abcd" shows at 4
    // and 8.
    const std::vector<Case> cases = {
        {Value::string(""), 0, 0x58000000},
        {Value::string("abc"), 0, 0x61626358},
        {Value::string("ab"), 0, 0x61625800},
        {Value::string("abcd"), 0, 0x61626364},
        {Value::string("abcd"), 4, 0x58000000},
        {Value::string("abcd"), 8, 0},
        {Value::integer(1), 0, 0x01000000},
        {Value::integer(1), 4, 0x00000000},
        {Value::integer(1), 8, 0x58000000},
        {Value::integer(-2), 0, 0xFEFFFFFF},
        {Value::boolean(true), 0, 0x01580000},
        {Value::boolean(false), 0, 0x00580000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(index::key(bytes_of(c.value), c.offset), c.key) << c.value.debug() << " at " << c.offset;
    }
    // Integers are laid out low byte first in eight bytes, which is why 1 has the key 0x01000000
    // at offset 0 and the terminator only shows at offset 8.
    EXPECT_EQ(bytes_of(Value::integer(1)), (std::vector<std::uint8_t>{1, 0, 0, 0, 0, 0, 0, 0}));
    // Seconds since 1970 as a signed 64-bit number, then the nanoseconds as 32 bits.
    const Timestamp before_epoch{-1, 86399, 5};
    // Day -1 and second 86399 make -86400 + 86399 = -1 seconds, hence eight bytes of 0xFF. The
    // nanoseconds still count forward from that second and follow as a plain 5.
    EXPECT_EQ(bytes_of(Value::timestamp(before_epoch)),
              (std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 5, 0, 0, 0}));
    EXPECT_FALSE(index::search_bytes(Value::float64(0.5)));
    EXPECT_FALSE(index::search_bytes(Value::none()));
}

// Index nodes put together by hand: keys in a 32-bit array, entries beside them.
struct HandIndex {
    // Nodes are added here children first, because a parent needs the refs of its children. All of
    // them must be in place before finish turns the builder into a file.
    RealmBuilder b;
    std::uint64_t keys(std::vector<std::uint64_t> k) { return b.array(k, 0, 32); }
    Index open(std::uint64_t ref) {
        realm = shared(b.finish(0, 9));
        // A node that cannot be opened ends the test with its error text, so tests of refused
        // nodes call from_ref themselves.
        auto index = Index::from_ref(realm, RealmRef{ref});
        if (!index) throw std::runtime_error(index.error().display());
        return *index;
    }
    // Kept as a member so that one file can serve several refs: MalformedIndexes fills it directly
    // and opens each bad node against it.
    SharedRealm realm;
};

TEST(SearchIndex, LookupThroughLeavesRowListsAndSubIndexes) {
    HandIndex h;
    const auto row_list = h.b.array({5, 9});
    // "abcd" and "abcdef" share their first key: a sub-index tells them apart.
    const auto sub = h.b.array({h.keys({0x58000000, 0x65665800}), 2 * 2 + 1, 8 * 2 + 1}, has_refs | context);
    // The first slot is the key array and slot k + 1 belongs to key k. An odd entry is a row, here
    // 7 = 3 * 2 + 1, while an even one is the ref of a sub-index or a row list. Keys must ascend
    // for the lower bound search to work.
    const auto root = h.b.array({h.keys({0x61626358, 0x61626364, 0x78580000}), 7, sub, row_list}, has_refs);
    const Index index = h.open(root);

    struct Case {
        const char* text;
        std::optional<std::uint64_t> row;
    };
    // "abcd" and "abcdef" both start with the key 0x61626364. At offset 4 they become 0x58000000
    // and 0x65665800, whose entries 5 and 17 are rows 2 and 8. "abcdeg" gives 0x65675800 there,
    // above both keys, so it has no row.
    const Case cases[] = {
        {"abc", 3},     // the entry 7 is row 3
        {"abcd", 2},    // through the sub-index
        {"abcdef", 8},
        {"x", 5},       // the first of the row list 5, 9
        {"zzz", std::nullopt},  // above every key
        {"abd", std::nullopt},  // between two keys
        {"abcdeg", std::nullopt},
    };
    for (const auto& c : cases) {
        auto row = index::find_first(index, Value::string(c.text));
        ASSERT_TRUE(row) << c.text << ": " << row.error().display();
        EXPECT_EQ(*row, c.row) << c.text;
    }

    LogCapture log;
    EXPECT_EQ(*index::find_first(index, Value::string("zzz")), std::nullopt);
    EXPECT_TRUE(log.has(Level::Info, "dornlet::index", fmt::format("No match found for key = {} in current_index", 0x7A7A7A58)));
    EXPECT_EQ(*index::find_first(index, Value::string("abd")), std::nullopt);
    // The key of "abd", 0x61626458, lies above 0x61626364, so the lower bound lands at position 2
    // on the key of "x". Finding a position is not a match until the stored key is compared.
    EXPECT_TRUE(log.has(Level::Warn, "dornlet::index",
                        fmt::format("Key mismatch: stored_key = {}, expected key = {} at pos = 2", 0x78580000, 0x61626458)));
    EXPECT_EQ(*index::find_first(index, Value::string("abcd")), 2u);
    EXPECT_TRUE(log.has(Level::Debug, "dornlet::index", "finding first occurrence of '[97, 98, 99, 100]', key = 1633837924"));
    EXPECT_TRUE(log.has(Level::Info, "dornlet::index", "going to sub-index at " + RealmRef{sub}.text()));
    // The second search runs inside the sub-index: 1476395008 is 0x58000000, the key of "abcd" at
    // offset 4, where only the terminator is left.
    EXPECT_TRUE(log.has(Level::Debug, "dornlet::index", "lower_bound: value = [97, 98, 99, 100], key = 1476395008, pos = 0"));
    EXPECT_EQ(*index::find_first(index, Value::string("x")), 5u);
    EXPECT_TRUE(log.has(Level::Info, "dornlet::index", fmt::format("Found row index at pos 2: {}, value = [120]", row_list)));

    // A type without a search form is an error, not an empty result, so callers can tell "not
    // searchable" from "not found".
    auto refused = index::find_first(index, Value::float64(0.5));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), RealmFileError::unsupported("Unsupported value type for coercion to string: Double(0.5)"));
}

TEST(SearchIndex, InnerNodesAndTimestamps) {
    HandIndex h;
    const auto left = h.b.array({h.keys({0x01580000}), 1 * 2 + 1}, has_refs);
    const auto right = h.b.array({h.keys({0x00000000}), 4 * 2 + 1}, has_refs | context);
    const auto mid = h.b.array({h.keys({0x05000000}), right}, has_refs);
    // In an inner node each key is the largest key of its child. The root covers left up to
    // 0x01580000 and mid up to 0x05000000. Going down to an inner node's child keeps the offset,
    // while the context node right is keyed at offset 4.
    const auto root = h.b.array({h.keys({0x01580000, 0x05000000}), left, mid}, has_refs | inner);
    const Index index = h.open(root);
    LogCapture log;
    EXPECT_EQ(*index::find_first(index, Value::boolean(true)), 1u);
    EXPECT_TRUE(log.has(Level::Info, "dornlet::index", "Going to sub-index at " + RealmRef{left}.text() + " (current was inner B+Tree)"));
    // The low bytes of 5 give 0x05000000, which leads through mid to right. The upper four bytes
    // give key 0 there, and the entry 9 is row 4.
    EXPECT_EQ(*index::find_first(index, Value::integer(5)), 4u);
    // The key 0x00580000 is below every root key, so the search goes into left and fails there on
    // the comparison with 0x01580000.
    EXPECT_EQ(*index::find_first(index, Value::boolean(false)), std::nullopt);

    const Timestamp t{1, 5, 7};
    (void)index::find_first(index, Value::timestamp(t));
    // One day and 5 seconds are 86400 + 5 = 86405. The lookup result is dropped because this value
    // is not indexed and only the log line matters.
    EXPECT_TRUE(log.has(Level::Debug, "dornlet::index", "coercing timestamp 1970-01-02T00:00:05.000000007Z to string, value = 86405 . 7"));
}

TEST(SearchIndex, MalformedIndexes) {
    HandIndex h;
    const auto empty = h.b.array({}, has_refs);
    const auto no_keys = h.b.array({0, 1}, has_refs);
    const auto short_keys = h.b.array({h.b.array({1, 2}, 0, 8), 1, 1}, has_refs);
    const auto few_entries = h.b.array({h.keys({0x61580000, 0x62580000})}, has_refs);
    const auto empty_list = h.b.array({h.keys({0x61580000}), h.b.array({})}, has_refs);
    const auto odd_child = h.b.array({h.keys({0x61580000}), 9}, has_refs | inner);
    const auto zero_entry = h.b.array({h.keys({0x61580000}), 0}, has_refs);
    h.realm = shared(h.b.finish(0, 9));
    // These two fail on opening: one has no slot for the key array at all, the other holds 0 in
    // place of its ref.
    for (const auto ref : {empty, no_keys}) EXPECT_FALSE(Index::from_ref(h.realm, RealmRef{ref})) << ref;
    // These open, since their first slot leads to an array, and fail only when the lookup of "a",
    // key 0x61580000, reads the bad part.
    for (const auto ref : {short_keys, few_entries, empty_list, odd_child, zero_entry}) {
        auto index = Index::from_ref(h.realm, RealmRef{ref});
        ASSERT_TRUE(index) << ref;
        auto row = index::find_first(*index, Value::string("a"));
        ASSERT_FALSE(row) << ref;
        EXPECT_EQ(row.error().kind, RealmFileError::Kind::InvalidRealmFile) << row.error().display();
    }
    // In an inner node an entry has to be a child ref. The odd 9 would be row 4 in a leaf but is
    // refused here as a ref.
    EXPECT_EQ(index::find_first(*Index::from_ref(h.realm, RealmRef{odd_child}), Value::string("a")).error().reason,
              "RealmRef must be a multiple of 8");
}

TEST(SearchIndex, WrittenIndexesFindEveryStoredValue) {
    // Shared prefixes, duplicates and empty texts, under index nodes of two keys so that inner
    // nodes and sub-indexes occur together.
    std::vector<Value> texts, ints;
    // "ab" and "abX" with a zero byte share the key 0x61625800, because the terminator looks like
    // a stored X. They part at offset 4, with 0 against 0x58000000. "a" and "abcd" occur twice and
    // so get row lists.
    const std::vector<std::string> words = {"", "a", "ab", "abc", "abcd", "abcde", "abcdefgh", "abcdefghi", "b",
                                            "abX", std::string("abX\0", 4), "abcd", "zz", "a"};
    for (const auto& w : words) texts.push_back(Value::string(w));
    texts.push_back(Value::none());
    // 0 and 0x0100000000 agree in their low four bytes and need a sub-index. 1 is stored twice.
    for (std::int64_t v : std::initializer_list<std::int64_t>{0, 1, -1, 256, 1 << 24, 0x0100000000LL, 1, -256}) ints.push_back(Value::integer(v));
    RealmBuilder b;
    LegacyWriter w(b, {.leaf_size = 3, .fanout = 2, .index_keys = 2});
    const Group group = group_of(w.file({
        {"Texts", {{"s", ColumnType::String, 17}}, {texts}},
        {"Ints", {{"i", ColumnType::Int, 1}}, {ints}},
    }));
    for (std::uint64_t t = 0; t < 2; ++t) {
        const auto table = *group.get_table(t);
        const Column& column = *table.columns()[0];
        const auto& cells = t == 0 ? texts : ints;
        for (std::uint64_t r = 0; r < cells.size(); ++r) {
            // Null cells have no index entry and no search form, so there is nothing to look up.
            if (cells[r].is_none()) continue;
            auto found = column.find_first(cells[r]);
            ASSERT_TRUE(found) << cells[r].debug() << ": " << found.error().display();
            ASSERT_TRUE(found->has_value()) << cells[r].debug();
            // A duplicate returns its first row: the "a" of row 13 is found at row 1. Hence the
            // row may be smaller than r, and the cell read back must equal the searched value.
            EXPECT_LE(**found, r) << cells[r].debug();
            EXPECT_EQ(*column.get(**found), cells[r]) << cells[r].debug();
        }
    }
    EXPECT_EQ(*(*group.get_table(1)).columns()[0]->find_first(Value::integer(2)), std::nullopt);
}

} // namespace
} // namespace dornlet
