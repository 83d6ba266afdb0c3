#include "dornlet/array/array_string.hpp"
#include "dornlet/array/scalar_array.hpp"
#include "dornlet/tests/realm_builder.hpp"

#include <gtest/gtest.h>

namespace dornlet {
namespace {

using testing::RealmBuilder;
using Form = StringArray::Form;

StringArray leaf_at(const SharedRealm& realm, std::uint64_t ref, Form form) {
    auto header = *NodeHeader::parse(*realm, RealmRef{ref});
    return *array_string::get_inner(header, realm, RealmRef{ref}, form);
}

TEST(ShortStrings, PaddingCountDecidesTextEmptyNullOrDamage) {
    RealmBuilder b;
    auto slot = [&](std::uint8_t zeroes) {
        const std::uint8_t bytes[8] = {'a', 'b', 0, 0, 0, 0, 0, zeroes};
        return b.node(0x08 | 4, 1, bytes);  // width 8 bytes
    };
    const auto two = slot(5), empty = slot(7), null = slot(8), bad = slot(9);
    const auto zero_width = b.node(0x08, 3, {});
    auto realm = testing::shared(b.finish(0));
    auto get = [&](std::uint64_t ref, Form form) { return leaf_at(realm, ref, form).get(0); };
    EXPECT_EQ(**get(two, Form::Optional), "ab");
    EXPECT_EQ(**get(empty, Form::Optional), "");
    EXPECT_FALSE(*get(null, Form::Optional));
    EXPECT_EQ(**get(null, Form::Plain), "");
    EXPECT_FALSE(get(bad, Form::Optional));
    EXPECT_FALSE(*get(zero_width, Form::Optional));
    EXPECT_EQ(**get(zero_width, Form::Plain), "");
    EXPECT_TRUE(leaf_at(realm, null, Form::Optional).is_null(0));
    EXPECT_FALSE(leaf_at(realm, null, Form::Plain).is_null(0));
    EXPECT_FALSE(leaf_at(realm, two, Form::Optional).get(1));  // slot past the payload
}

TEST(SmallBlobs, EndOffsetsNullsAndBounds) {
    RealmBuilder b;
    // Ends 4, 4, 8 without a null array: the middle value is empty, not null.
    const auto ends = b.array({4, 4, 8});
    const auto data = b.bytes_node(std::string("abc\0def\0", 8));
    const auto no_nulls = b.array({ends, data}, testing::has_refs);
    const auto with_nulls = b.small_blobs({std::string("x\0", 2), std::nullopt});
    const auto bad_null = b.array({b.array({2}), b.bytes_node(std::string("a\0", 2)), b.array({2})}, testing::has_refs);
    const auto past_end = b.array({b.array({3}), b.bytes_node(std::string("a\0", 2))}, testing::has_refs);
    const auto decreasing = b.array({b.array({2, 1}), b.bytes_node(std::string("a\0", 2))}, testing::has_refs);
    const auto too_big = b.array({ends, data, 0, 0}, testing::has_refs);
    auto realm = testing::shared(b.finish(0));
    auto leaf = leaf_at(realm, no_nulls, Form::Optional);
    EXPECT_EQ(**leaf.get(0), "abc");
    EXPECT_EQ(leaf.get(1).error().reason, "string cannot be empty (should have a trailing \\0");
    EXPECT_EQ(**leaf.get(2), "def");
    auto raw = *SmallBlobsArray::from_ref(realm, RealmRef{no_nulls});
    EXPECT_TRUE(raw.get(1)->has_value());
    EXPECT_TRUE((*raw.get(1))->empty());
    auto nulls = leaf_at(realm, with_nulls, Form::Optional);
    EXPECT_EQ(**nulls.get(0), "x");
    EXPECT_FALSE(*nulls.get(1));
    EXPECT_EQ(**leaf_at(realm, with_nulls, Form::Plain).get(1), "");
    EXPECT_TRUE(nulls.is_null(1));
    EXPECT_EQ(leaf_at(realm, bad_null, Form::Optional).get(0).error().reason, "Invalid null value: 2");
    EXPECT_EQ(leaf_at(realm, past_end, Form::Optional).get(0).error().reason, "Blob end index out of bounds: 3 >= 2");
    EXPECT_EQ(leaf_at(realm, decreasing, Form::Optional).get(1).error().reason, "Invalid blob length: end (1) < begin (2)");
    EXPECT_EQ(SmallBlobsArray::from_ref(realm, RealmRef{too_big}).error().reason, "SmallBlobsArray size must be at most 3");
}

TEST(LongBlobs, OneNodePerValue) {
    RealmBuilder b;
    const auto empty = b.bytes_node(std::string());
    const auto blobs = b.array({b.bytes_node(std::string("abc\0", 4)), 0, empty, b.bytes_node(std::string("ab"))},
                               testing::has_refs | testing::context);
    const auto no_context = b.array({0}, testing::has_refs);
    auto realm = testing::shared(b.finish(0));
    auto leaf = leaf_at(realm, blobs, Form::Optional);
    EXPECT_EQ(leaf.count(), 4u);
    EXPECT_EQ(**leaf.get(0), "abc");
    EXPECT_FALSE(*leaf.get(1));
    EXPECT_FALSE(*leaf.get(2));  // size 0 reads as null
    EXPECT_EQ(leaf.get(3).error().reason, "string must end with a \\0 byte");
    EXPECT_TRUE(leaf.is_null(1) && leaf.is_null(2));
    EXPECT_EQ(LongBlobsArray::from_ref_with_context(realm, RealmRef{no_context}).error().reason,
              "LongBlobsArray must have context flag set");
    EXPECT_EQ(LongBlobsArray::from_ref_with_context(realm, RealmRef{empty}).error().reason,
              "LongBlobsArray must have references");
}

TEST(ScalarArrays, FloatsAndDoubles) {
    RealmBuilder b;
    const auto f = b.floats({0.5f, 1.5f, 2.5f, 3.5f, 4.5f});
    const auto d = b.doubles({-1.25});
    auto realm = testing::shared(b.finish(0));
    const ScalarArray<float> floats{*RealmNode::from_ref(realm, RealmRef{f})};
    EXPECT_EQ(*floats.get(4), 4.5f);
    EXPECT_EQ(floats.get(5).error().reason, "Index out of bounds: 5 >= 5");
    EXPECT_EQ(*ScalarArray<double>::get_from_ref(*realm, RealmRef{d}, 0), -1.25);
    EXPECT_FALSE(ScalarArray<double>::get_from_ref(*realm, RealmRef{d}, 1));
}

} // namespace
} // namespace dornlet
