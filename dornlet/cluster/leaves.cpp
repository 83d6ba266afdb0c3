/*
 * Flattens a table's cluster tree into a list of leaves in tree order and finds the leaf that
 * holds a given row. Walk descends from the root, adding up key offsets on the way down, and
 * appends one LeafInfo per leaf it reaches. collect_leaves then gives the leaves their first row
 * numbers by a running sum and caches the result in the table. locate works on that finished list
 * alone and reads nothing from the file.
 */
#include "dornlet/cluster/leaves.hpp"

#include "dornlet/array/array.hpp"
#include "dornlet/cluster/spec.hpp"
#include "dornlet/cluster/table.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace dornlet {
namespace {

// Bounds the recursion between visit and inner, so that a node listed below itself ends in an
// error and not in a stack overflow.
constexpr int max_cluster_depth = 64;

struct Walk {
    const SharedRealm& realm;
    Budget budget;  // a damaged tree may point at one child many times
    std::vector<LeafInfo> leaves;

    FileResult<void> visit(RealmRef ref, std::uint64_t key_offset, int depth) {
        if (depth > max_cluster_depth) return invalid(fmt::format("cluster tree deeper than {} levels", max_cluster_depth));
        DORNLET_CHECK(budget.spend(1));
        DORNLET_TRY(auto node, Array::from_ref(realm, ref));
        if (node.node().header.is_inner_btree()) return inner(node, key_offset, depth);
        return leaf(node, key_offset);
    }

    FileResult<void> inner(const Array& node, std::uint64_t key_offset, int depth) {
        DORNLET_TRY(auto depth_slot, node.get_ref_or_tagged_value(1));
        if (!depth_slot || depth_slot->is_ref()) {
            return invalid(fmt::format("cluster node at {} has no sub-tree depth", node.node().ref_.text()));
        }
        // Each level of sub-tree depth is worth 8 key bits: at depth 1, child 2 starts at key 2 <<
        // 8 = 512. The remainder keeps the shift at 56 or less, since shifting by 64 or more is
        // undefined.
        const unsigned shift = 8 * static_cast<unsigned>(depth_slot->value % 8);
        DORNLET_TRY(auto offsets, node.get_array(0));
        // The whole node is charged up front because empty slots are skipped below without a visit
        // that would pay for them.
        DORNLET_CHECK(budget.spend(node.size()));
        for (std::uint64_t c = 0; c + 3 < node.size(); ++c) {
            DORNLET_TRY(auto child, node.get_ref(c + 3));
            if (!child) continue;
            std::uint64_t entry = c << shift;
            // Where slot 0 holds an offsets array, its entry replaces the computed one.
            if (offsets) {
                DORNLET_TRY(entry, offsets->get(c));
            }
            DORNLET_CHECK(visit(*child, key_offset + entry, depth + 1));
        }
        return {};
    }

    // A tagged number in slot 0 is the row count of a compact leaf, whose keys run on from the
    // offset without a gap. A ref leads to a key array instead, and its header alone gives the
    // count.
    FileResult<void> leaf(const Array& node, std::uint64_t key_offset) {
        DORNLET_TRY(auto keys, node.get_ref_or_tagged_value(0));
        if (!keys) return invalid(fmt::format("cluster leaf at {} has an empty slot 0", node.node().ref_.text()));
        LeafInfo info{node.node().ref_, key_offset, 0, std::nullopt};
        if (!keys->is_ref()) {
            info.rows = keys->value;
            info.compact = keys->value;
        } else {
            DORNLET_TRY(auto ref, RealmRef::make(keys->value));
            DORNLET_TRY(auto key_array, RealmNode::from_ref(realm, ref));
            info.rows = key_array.header.size;
        }
        leaves.push_back(info);
        return {};
    }
};

} // namespace

std::string LeafInfo::debug() const {
    return fmt::format("LeafInfo {{ ref_: {}, offset: {}, rows: {}, compact: {} }}", ref_.text(), offset, rows,
                       compact ? fmt::format("Some({})", *compact) : std::string("None"));
}

std::string LeavesData::debug() const {
    std::vector<std::string> parts;
    for (const auto& l : leaves) parts.push_back(l.debug());
    return fmt::format("LeavesData {{ leaves: [{}], offsets: [{}], total_rows: {} }}", fmt::join(parts, ", "),
                       fmt::join(offsets, ", "), total_rows);
}

FileResult<LeavesData::Location> LeavesData::locate(std::uint64_t table_number, std::uint64_t row) const {
    // The last leaf starting at or before the row is the candidate. With offsets 0, 100, 100, row
    // 100 lands in the third leaf, past the empty second one. The returned pointer is valid only
    // as long as this LeavesData.
    auto it = std::upper_bound(offsets.begin(), offsets.end(), row);
    if (it != offsets.begin()) {
        const auto i = static_cast<std::size_t>(it - offsets.begin() - 1);
        if (row - offsets[i] < leaves[i].rows) return Location{&leaves[i], row - offsets[i]};
    }
    return invalid(fmt::format("row {} out of bounds for table {}", row, table_number));
}

namespace cluster {

FileResult<std::shared_ptr<const LeavesData>> collect_leaves(const TableSharedInfo& table, const SharedRealm& realm) {
    if (auto cached = table.leaves.get()) return cached;
    Walk walk{realm, Budget::for_walk(*realm), {}};
    DORNLET_CHECK(walk.visit(table.cluster_root, 0, 0));
    auto data = std::make_shared<LeavesData>();
    data->offsets.reserve(walk.leaves.size());
    for (const auto& leaf : walk.leaves) {
        // The check below keeps total_rows within the file size, so its own subtraction cannot
        // wrap.
        data->offsets.push_back(data->total_rows);
        // Rows beyond what the file's bytes could describe come only from a damaged count.
        if (leaf.rows > realm->size() - data->total_rows) {
            return invalid(fmt::format("table {} claims more rows than the file could hold", table.table_number));
        }
        data->total_rows += leaf.rows;
    }
    data->leaves = std::move(walk.leaves);
    return table.leaves.set(std::move(data));
}

} // namespace cluster
} // namespace dornlet
