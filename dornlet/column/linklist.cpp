// Link-list cells: a slot names the array of the linked rows' numbers.

#include "dornlet/column/bptree.hpp"
#include "dornlet/column/read_scope.hpp"

namespace dornlet::element {

FileResult<LinkLeaf> LinkList::leaf(const SharedRealm& realm, RealmRef ref, const Context& context) {
    DORNLET_TRY(auto array, Array::from_ref(realm, ref));
    return LinkLeaf{std::move(array), context.target_table_index};
}

FileResult<std::vector<Link>> LinkList::get(const LinkLeaf& leaf, std::uint64_t index) {
    DORNLET_TRY(auto slot, leaf.array.get_ref_or_tagged_value(index));
    if (!slot || !slot->is_ref()) return std::vector<Link>{};
    DORNLET_TRY(auto ref, RealmRef::make(slot->value));
    DORNLET_TRY(auto rows, Array::from_ref(leaf.array.node().realm, ref));
    if (rows.node().header.is_inner_btree()) {
        return unsupported(fmt::format("link list at {} spans more than one leaf", ref.text()));
    }
    // Cells may share one array: the links are counted against the whole read.
    read_scope::Scope scope(*leaf.array.node().realm);
    DORNLET_CHECK(read_scope::spend(rows.size()));
    std::vector<Link> links;
    links.reserve(rows.size());
    for (std::uint64_t i = 0; i < rows.size(); ++i) {
        DORNLET_TRY(auto row, rows.get(i));
        links.push_back(Link{leaf.target_table_index, row});
    }
    return links;
}

} // namespace dornlet::element
