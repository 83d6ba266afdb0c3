/*
 * Checks how single elements are decoded from a node and how a B+tree descent picks the child that
 * holds an index. Each test appends nodes to a RealmBuilder, keeps the references it hands back,
 * finishes the bytes into one shared realm and only then opens arrays by reference. A parent is
 * written after its children because it stores their references. Error texts are compared word for
 * word, so rewording a message breaks these tests.
 */
#include "dornlet/array/array.hpp"
#include "dornlet/tests/realm_builder.hpp"

#include <gtest/gtest.h>

namespace dornlet {
namespace {

using testing::RealmBuilder;
using testing::has_refs;
using testing::inner;
using testing::tagged;

// Dereferences each get() without a check, so it suits only arrays whose every index below size()
// decodes.
std::vector<std::uint64_t> elements(const Array& a) {
    std::vector<std::uint64_t> out;
    for (std::uint64_t i = 0; i < a.size(); ++i) out.push_back(*a.get(i));
    return out;
}

TEST(ArrayElements, EveryWidthUnsignedLittleEndian) {
    RealmBuilder b;
    // 0xB4 is 1011 0100 and elements fill a byte from its low bits up: width 1 reads
    // 0,0,1,0,1,1,0,1, width 2 reads 00, 01, 11, 10, and width 4 reads 4, then 11.
    const std::uint8_t b4[] = {0xB4};
    const auto w1 = b.node(0x01, 8, b4), w2 = b.node(0x02, 4, b4), w4 = b.node(0x03, 2, b4);
    const std::uint8_t le16[] = {0x34, 0x12}, ff[] = {0xFF}, ff4[] = {0xFF, 0xFF, 0xFF, 0xFF};
    const auto w16 = b.node(0x05, 1, le16), w8 = b.node(0x04, 1, ff), w32 = b.node(0x06, 1, ff4);
    // Width 0 has no payload; the count alone yields three zeros.
    const auto w0 = b.node(0x00, 3, {});
    auto realm = testing::shared(b.finish(0));
    auto at = [&](std::uint64_t ref) { return *Array::from_ref(realm, RealmRef{ref}); };
    EXPECT_EQ(elements(at(w1)), (std::vector<std::uint64_t>{0, 0, 1, 0, 1, 1, 0, 1}));
    EXPECT_EQ(elements(at(w2)), (std::vector<std::uint64_t>{0, 1, 3, 2}));
    EXPECT_EQ(elements(at(w4)), (std::vector<std::uint64_t>{4, 11}));
    EXPECT_EQ(elements(at(w16)), (std::vector<std::uint64_t>{4660}));
    EXPECT_EQ(elements(at(w8)), (std::vector<std::uint64_t>{255}));
    EXPECT_EQ(elements(at(w32)), (std::vector<std::uint64_t>{4294967295u}));
    EXPECT_EQ(elements(at(w0)), (std::vector<std::uint64_t>{0, 0, 0}));
    EXPECT_EQ(at(w1).get(8).error().reason, "Index out of bounds: 8 >= 8");
    // get_direct ignores the size but never reads past the payload.
    EXPECT_FALSE(at(w16).get_direct(16, 1));
    EXPECT_EQ(read_element({}, 3, 0).error().reason, "invalid width 3");
}

TEST(ArrayElements, RefsAndTaggedValues) {
    RealmBuilder b;
    // 0 is a null reference, 24 and 16 are aligned ones, 6 is even but unaligned, and 7 is odd,
    // hence the tagged value 7 >> 1 = 3.
    const auto a = b.array({0, 24, 6, 7, 16});
    auto realm = testing::shared(b.finish(0));
    const Array array = *Array::from_ref(realm, RealmRef{a});
    EXPECT_FALSE(*array.get_ref(0));
    EXPECT_EQ(array.get_ref(1)->value().value, 24u);
    EXPECT_EQ(array.get_ref(2).error().reason, "RealmRef must be a multiple of 8");
    EXPECT_FALSE(*array.get_ref_or_tagged_value(0));
    auto seven = *array.get_ref_or_tagged_value(3);
    EXPECT_EQ(seven->kind, RefOrTaggedValue::Kind::TaggedValue);
    EXPECT_EQ(seven->value, 3u);
    EXPECT_TRUE(array.get_ref_or_tagged_value(4)->value().is_ref());
    auto six = *array.get_ref_or_tagged_value(2);  // even: a reference, unchecked here
    EXPECT_TRUE(six->is_ref());
    EXPECT_EQ(six->value, 6u);
    EXPECT_EQ(array.get_ref(5).error().reason, "Index out of bounds: 5 >= 5");
}

TEST(BTree, CompactAndGeneralInnerNodes) {
    RealmBuilder b;
    const auto leaf_a = b.array({1}), leaf_b = b.array({2}), leaf_c = b.array({3}), leaf_d = b.array({4});
    // The first slot gives the rows per child: 2500 / 1000 picks child 2, with 500 left over.
    const auto compact = b.array({tagged(1000), leaf_a, leaf_b, leaf_c, leaf_d, tagged(4000)}, has_refs | inner);
    // Each offset is where the next child starts: 39 lies in 25..39, so it is leaf_c at 39 - 25 =
    // 14, while 40 opens leaf_d.
    const auto offsets = b.array({10, 25, 40});
    const auto general = b.array({offsets, leaf_a, leaf_b, leaf_c, leaf_d, tagged(100)}, has_refs | inner);
    // Zero elements per child must be an error, as the child number comes from a division by it.
    const auto zero = b.array({tagged(0), leaf_a, tagged(0)}, has_refs | inner);
    const auto tagged_child = b.array({tagged(10), tagged(3), tagged(10)}, has_refs | inner);
    auto realm = testing::shared(b.finish(0));
    auto array = [&](std::uint64_t ref) { return *Array::from_ref(realm, RealmRef{ref}); };

    auto step = *btree::child_for_index(array(compact), 2500);
    EXPECT_EQ(step.first.value, leaf_c);
    EXPECT_EQ(step.second, 500u);
    struct Case { std::uint64_t index, leaf, within; };
    for (auto c : {Case{9, leaf_a, 9}, {10, leaf_b, 0}, {39, leaf_c, 14}, {40, leaf_d, 0}, {100, leaf_d, 60}}) {
        auto s = *btree::child_for_index(array(general), c.index);
        EXPECT_EQ(s.first.value, c.leaf) << c.index;
        EXPECT_EQ(s.second, c.within) << c.index;
    }
    EXPECT_FALSE(btree::child_for_index(array(zero), 0));
    EXPECT_EQ(btree::child_for_index(array(tagged_child), 0).error().reason, "RealmRef must be a multiple of 8");
}

TEST(BTree, FindLeafThroughTwoLevelsAndStopsOnLoops) {
    RealmBuilder b;
    const auto l0 = b.array({0, 1}), l1 = b.array({2, 3}), l2 = b.array({4, 5}), l3 = b.array({6, 7});
    const auto mid0 = b.array({tagged(2), l0, l1, tagged(4)}, has_refs | inner);
    const auto mid1 = b.array({tagged(2), l2, l3, tagged(4)}, has_refs | inner);
    const auto root = b.array({tagged(4), mid0, mid1, tagged(8)}, has_refs | inner);
    // An inner node whose only child is itself.
    const auto loop_ref = b.size();
    const auto loop = b.array({tagged(1), loop_ref, tagged(1)}, has_refs | inner);
    ASSERT_EQ(loop, loop_ref);
    auto realm = testing::shared(b.finish(0));
    // 6 / 4 picks mid1 with 2 left, then 2 / 2 picks l3 with 0 left.
    auto found = *btree::find_leaf(*Array::from_ref(realm, RealmRef{root}), 6);
    EXPECT_EQ(found.first.value, l3);
    EXPECT_EQ(found.second, 0u);
    EXPECT_FALSE(btree::find_leaf(*Array::from_ref(realm, RealmRef{loop}), 0));
}

} // namespace
} // namespace dornlet
