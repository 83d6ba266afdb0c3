#pragma once
// The tables of a modern file: what every table's top array says (spec, cluster root, table
// key, link targets), built once per group, and the lazily built maps between row numbers and
// object keys that links are resolved through.

#include "dornlet/cluster/leaves.hpp"
#include "dornlet/cluster/once_cell.hpp"
#include "dornlet/cluster/spec.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace dornlet {

// Object key -> row number, the way links are resolved: a table whose keys run without a gap
// from its first row to its last (nearly every table) needs no map.
struct KeyIndex {
    std::uint64_t first_key = 0;
    std::uint64_t rows = 0;
    std::shared_ptr<const std::unordered_map<std::uint64_t, std::uint64_t>> map;  // the others

    std::optional<std::uint64_t> row_of(std::uint64_t key) const {
        if (!map) return key - first_key < rows ? std::optional<std::uint64_t>(key - first_key) : std::nullopt;
        auto row = map->find(key);
        return row == map->end() ? std::nullopt : std::optional<std::uint64_t>(row->second);
    }
};

struct TableSharedInfo {
    std::uint64_t table_number = 0;
    std::uint32_t table_key = 0;
    RealmRef top_ref;
    RealmRef cluster_root;
    Spec spec;
    std::unordered_map<std::uint64_t, std::uint64_t> link_targets;  // column index -> table number
    // Column index -> position of the first spec column with that index, so that a column
    // handle finds its spec column without a scan.
    std::unordered_map<std::uint64_t, std::size_t> first_column_of_slot;
    OnceCell<LeavesData> leaves;
    OnceCell<std::vector<std::uint64_t>> row_keys;
    OnceCell<std::unordered_map<std::uint64_t, std::uint64_t>> key_rows_cache;
    OnceCell<KeyIndex> key_index_cache;

    // Object key -> row number; fills the row keys on the way.
    FileResult<std::shared_ptr<const std::unordered_map<std::uint64_t, std::uint64_t>>> key_rows(const SharedRealm& realm) const;
    FileResult<std::shared_ptr<const KeyIndex>> key_index(const SharedRealm& realm) const;
    std::string debug() const;
};

struct GroupSharedInfo {
    SharedRealm realm;
    std::vector<TableSharedInfo> tables;
    std::unordered_map<std::uint32_t, std::uint64_t> table_keys;  // table key -> table number
    std::string debug() const;
};

using SharedGroupInfo = std::shared_ptr<const GroupSharedInfo>;

struct ClusterTable {
    SharedGroupInfo shared;
    std::uint64_t table_number = 0;

    const TableSharedInfo& info() const { return shared->tables[table_number]; }
    FileResult<std::shared_ptr<const LeavesData>> leaves() const { return cluster::collect_leaves(info(), shared->realm); }
    std::string debug() const { return fmt::format("ClusterTable {{ table_number: {} }}", table_number); }
};

namespace cluster {
FileResult<SharedGroupInfo> build_shared_info(SharedRealm realm, const std::vector<std::uint64_t>& table_refs, Budget& budget);
// The (table number, row number) an object key of a link column points at; none for a key that
// the target table does not hold.
FileResult<std::optional<std::pair<std::uint64_t, std::uint64_t>>> resolve_link_target(
    const ClusterTable& origin, std::uint64_t table_number, const SpecColumn& column, std::uint64_t key);
} // namespace cluster

} // namespace dornlet
