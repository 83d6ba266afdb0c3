/*
 * Turns one cell of a sub-table column into the rows of a nested table. The leaf pairs the slot
 * array with the column's header array; a read combines that header with the data array the slot
 * points to, builds a table and collects its rows. Cells in those rows may be sub-tables too, so a
 * read can re-enter this code, within the nesting limit.
 */
#include "dornlet/column/subtable.hpp"

#include "dornlet/column/read_scope.hpp"
#include "dornlet/table/legacy.hpp"

#include <limits>

namespace dornlet {

namespace column::subtable {

FileResult<SubtableLeaf> from_ref_with_context(const SharedRealm& realm, RealmRef ref, const SubtableContext& context) {
    DORNLET_TRY(auto array, Array::from_ref(realm, ref));
    DORNLET_TRY(auto header, Array::from_ref(realm, context.header_ref));
    return SubtableLeaf{std::move(array), std::move(header)};
}

} // namespace column::subtable

namespace element {

FileResult<SubtableLeaf> Subtable::leaf(const SharedRealm& realm, RealmRef ref, const Context& context) {
    return column::subtable::from_ref_with_context(realm, ref, context);
}

FileResult<std::optional<std::vector<Row>>> Subtable::get(const SubtableLeaf& leaf, std::uint64_t index) {
    DORNLET_TRY(auto slot, leaf.array.get(index));
    // Zero or an odd slot is no reference and reads as null, so only non-zero even values are
    // followed.
    if (slot == 0 || slot % 2 == 1) return std::optional<std::vector<Row>>{};
    const SharedRealm& realm = leaf.array.node().realm;
    // A header may lead back to one of its ancestors, and many cells may share one sub-table:
    // nesting is bounded and every sub-table read counts against the whole read's budget.
    read_scope::Scope scope(*realm);
    // The Scope must exist first, because enter reads the thread's state; as locals they are
    // destroyed in reverse, the level before the scope.
    DORNLET_TRY(auto nesting, read_scope::Nesting::enter());
    DORNLET_TRY(auto data_ref, RealmRef::make(slot));
    DORNLET_TRY(auto data, Array::from_ref(realm, data_ref));
    DORNLET_TRY(auto table, table::build_from(leaf.header, data, std::numeric_limits<std::uint64_t>::max(), read_scope::budget()));
    DORNLET_TRY(auto rows, table.row_count());
    const std::uint64_t columns = table.columns().size();
    // Charged before get_rows, so a refusal comes before the rows are read: 10 rows of 4 columns
    // cost 41 units, and 3 rows without columns cost 4.
    DORNLET_CHECK(read_scope::spend(1 + rows * std::max<std::uint64_t>(columns, 1)));
    DORNLET_TRY(auto read, table.get_rows());
    std::vector<Row> out;
    out.reserve(read.size());
    for (auto& row : read) out.push_back(collect_value_map(std::move(row)));
    return std::optional<std::vector<Row>>{std::move(out)};
}

FileResult<bool> Subtable::is_null(const SubtableLeaf& leaf, std::uint64_t index) {
    DORNLET_TRY(auto slot, leaf.array.get(index));
    return slot == 0 || slot % 2 == 1;
}

} // namespace element
} // namespace dornlet
