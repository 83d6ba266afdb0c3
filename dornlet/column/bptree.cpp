#include "dornlet/column/bptree.hpp"

#include "dornlet/cluster/value.hpp"
#include "dornlet/column/read_scope.hpp"

namespace dornlet {

namespace bptree {

FileResult<std::uint64_t> inner_count(const Array& root) {
    if (root.size() == 0) return 0;
    DORNLET_TRY(auto total, root.get(root.size() - 1));
    return total >> 1;  // the tag bit is dropped, not checked
}

FileResult<std::int64_t> signed_slot(const Array& leaf, std::uint64_t slot) {
    if (slot >= leaf.size()) return invalid(fmt::format("Index out of bounds: {} >= {}", slot, leaf.size()));
    return cluster::read_signed_element(leaf.node().payload_bytes(), leaf.width(), slot);
}

} // namespace bptree

namespace element {

FileResult<RealmNode> NullableBool::leaf(const SharedRealm& realm, RealmRef ref, const Context&) {
    return RealmNode::from_ref(realm, ref);
}

FileResult<std::optional<bool>> NullableBool::get(const RealmNode& leaf, std::uint64_t index) {
    const Array slots(leaf);
    DORNLET_TRY(auto null, slots.get(0));
    DORNLET_TRY(auto v, slots.get(index + 1));
    if (v == null) return std::optional<bool>{};
    return std::optional<bool>{v != 0};
}

FileResult<bool> NullableBool::is_null(const RealmNode& leaf, std::uint64_t index) {
    DORNLET_TRY(auto v, get(leaf, index));
    return !v.has_value();
}

FileResult<Array> NullableInt::leaf(const SharedRealm& realm, RealmRef ref, const Context&) {
    return Array::from_ref(realm, ref);
}

FileResult<std::optional<std::int64_t>> NullableInt::get(const Array& leaf, std::uint64_t index) {
    DORNLET_TRY(auto null, bptree::signed_slot(leaf, 0));
    DORNLET_TRY(auto v, bptree::signed_slot(leaf, index + 1));
    if (v == null) return std::optional<std::int64_t>{};
    return std::optional<std::int64_t>{v};
}

FileResult<bool> NullableInt::is_null(const Array& leaf, std::uint64_t index) {
    DORNLET_TRY(auto v, get(leaf, index));
    return !v.has_value();
}

FileResult<RealmNode> Bool::leaf(const SharedRealm& realm, RealmRef ref, const Context&) {
    return RealmNode::from_ref(realm, ref);
}

FileResult<bool> Bool::get(const RealmNode& leaf, std::uint64_t index) {
    DORNLET_TRY(auto v, Array(leaf).get(index));
    return v != 0;
}

FileResult<Array> Int::leaf(const SharedRealm& realm, RealmRef ref, const Context&) { return Array::from_ref(realm, ref); }

FileResult<ScalarArray<float>> Float::leaf(const SharedRealm& realm, RealmRef ref, const Context&) {
    DORNLET_TRY(auto node, RealmNode::from_ref(realm, ref));
    return ScalarArray<float>{std::move(node)};
}

FileResult<ScalarArray<double>> Double::leaf(const SharedRealm& realm, RealmRef ref, const Context&) {
    DORNLET_TRY(auto node, RealmNode::from_ref(realm, ref));
    return ScalarArray<double>{std::move(node)};
}

FileResult<LinkLeaf> LinkElement::leaf(const SharedRealm& realm, RealmRef ref, const Context& context) {
    DORNLET_TRY(auto array, Array::from_ref(realm, ref));
    return LinkLeaf{std::move(array), context.target_table_index};
}

FileResult<std::optional<Link>> LinkElement::get(const LinkLeaf& leaf, std::uint64_t index) {
    DORNLET_TRY(auto v, leaf.array.get(index));
    if (v == 0) return std::optional<Link>{};
    return std::optional<Link>{Link{leaf.target_table_index, v - 1}};
}

FileResult<bool> LinkElement::is_null(const LinkLeaf& leaf, std::uint64_t index) {
    DORNLET_TRY(auto v, leaf.array.get(index));
    return v == 0;
}

FileResult<BacklinkLeaf> BacklinkElement::leaf(const SharedRealm& realm, RealmRef ref, const Context& context) {
    DORNLET_TRY(auto array, Array::from_ref(realm, ref));
    return BacklinkLeaf{std::move(array), context};
}

FileResult<std::optional<Backlink>> BacklinkElement::get(const BacklinkLeaf& leaf, std::uint64_t index) {
    DORNLET_TRY(auto slot, leaf.array.get_ref_or_tagged_value(index));
    if (!slot) return std::optional<Backlink>{};
    Backlink out{leaf.context.target_table_number, leaf.context.target_table_column_number, {}};
    if (!slot->is_ref()) {
        out.row_numbers.push_back(slot->value);
        return std::optional<Backlink>{std::move(out)};
    }
    DORNLET_TRY(auto ref, RealmRef::make(slot->value));
    DORNLET_TRY(auto rows, Array::from_ref(leaf.array.node().realm, ref));
    // Cells may share one array: the rows are counted against the whole read.
    read_scope::Scope scope(*leaf.array.node().realm);
    DORNLET_CHECK(read_scope::spend(rows.size()));
    out.row_numbers.reserve(rows.size());
    for (std::uint64_t i = 0; i < rows.size(); ++i) {
        DORNLET_TRY(auto row, rows.get(i));
        out.row_numbers.push_back(row);
    }
    return std::optional<Backlink>{std::move(out)};
}

} // namespace element
} // namespace dornlet
