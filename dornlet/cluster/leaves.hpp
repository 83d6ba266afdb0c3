#pragma once
// The leaves of a table's cluster tree in tree order, with the first row number of each.

#include "dornlet/realm.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dornlet {

struct TableSharedInfo;

struct LeafInfo {
    RealmRef ref_;
    std::uint64_t offset = 0;  // key offset of the leaf
    std::uint64_t rows = 0;
    std::optional<std::uint64_t> compact;  // row count of a compact leaf
    std::string debug() const;
};

struct LeavesData {
    std::vector<LeafInfo> leaves;
    std::vector<std::uint64_t> offsets;  // first row of each leaf
    std::uint64_t total_rows = 0;

    struct Location {
        const LeafInfo* leaf;
        std::uint64_t position;  // the row inside the leaf
    };
    FileResult<Location> locate(std::uint64_t table_number, std::uint64_t row) const;
    std::string debug() const;
};

namespace cluster {
// Walks the tree once per table; later calls return the cached result.
FileResult<std::shared_ptr<const LeavesData>> collect_leaves(const TableSharedInfo& table, const SharedRealm& realm);
} // namespace cluster

} // namespace dornlet
