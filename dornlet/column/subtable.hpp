#pragma once
// Sub-table cells: a slot names the data array of a table laid out by the column's own header.

#include "dornlet/column/bptree.hpp"

namespace dornlet::column::subtable {

// The leaf at `ref` together with the sub-table's header array at the context's `header_ref`.
FileResult<SubtableLeaf> from_ref_with_context(const SharedRealm& realm, RealmRef ref, const SubtableContext& context);

} // namespace dornlet::column::subtable
