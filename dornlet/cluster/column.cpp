/*
 * Turns a row number into values by finding the cluster leaf that holds the row, then decoding
 * columns from that leaf at the row's position in it. A ClusterColumn reads one column per call
 * and finds the leaf each time. The functions that return several values find it once and reuse it
 * for all the columns they read.
 */
#include "dornlet/cluster/column.hpp"

#include "dornlet/cluster/value.hpp"

#include <fmt/format.h>

namespace dornlet {
namespace {

// The position counts within the leaf, so it differs from the table's row number wherever other
// leaves come before.
struct LocatedLeaf {
    Array leaf;
    std::uint64_t position;
};

FileResult<LocatedLeaf> locate(const ClusterTable& table, std::uint64_t row) {
    DORNLET_TRY(auto leaves, table.leaves());
    DORNLET_TRY(auto at, leaves->locate(table.table_number, row));
    DORNLET_TRY(auto leaf, Array::from_ref(table.shared->realm, at.leaf->ref_));
    return LocatedLeaf{std::move(leaf), at.position};
}

} // namespace

std::string ClusterColumn::debug() const {
    return fmt::format("ClusterColumn {{ table: {}, slot: {}, name: {}, nullable: {}, indexed: {} }}", table_.debug(), slot_,
                       name_ ? "Some(\"" + *name_ + "\")" : std::string("None"), nullable_, indexed_);
}

FileResult<Value> ClusterColumn::get(std::uint64_t row) const {
    DORNLET_TRY(auto at, locate(table_, row));
    // A slot is not an index into the spec's columns; first_column_of_slot translates it, and a
    // slot missing there is an error.
    const auto& info = table_.info();
    auto column = info.first_column_of_slot.find(slot_);
    if (column == info.first_column_of_slot.end()) return invalid(fmt::format("no column with slot {}", slot_));
    return cluster::read_cluster_value(table_, table_.table_number, at.leaf, info.spec.columns[column->second], at.position);
}

// Decodes the whole value to test it, so it costs as much as get and fails in the same cases.
FileResult<bool> ClusterColumn::is_null(std::uint64_t row) const {
    DORNLET_TRY(auto value, get(row));
    return value.is_none();
}

// Taken from the table's leaves, so the count is the same for each column of a table.
FileResult<std::uint64_t> ClusterColumn::count() const {
    DORNLET_TRY(auto leaves, table_.leaves());
    return leaves->total_rows;
}

ReaderResult<std::optional<std::uint64_t>> ClusterColumn::find_first(const Value&) const {
    return std::unexpected(
        RealmReaderError(RealmFileError::unsupported("searching indexed columns is not supported for the modern file formats")));
}

namespace cluster {

// Backlink columns are skipped, so a value's place can differ from its column's: with a backlink
// at 1 of three columns, column 2 lands at place 1.
FileResult<std::vector<Value>> row_values(const ClusterTable& table, std::uint64_t row) {
    DORNLET_TRY(auto at, locate(table, row));
    const auto& columns = table.info().spec.columns;
    std::vector<Value> values;
    values.reserve(columns.size());
    for (const auto& column : columns) {
        if (column.col_key.backlink()) continue;
        DORNLET_TRY(auto value, read_cluster_value(table, table.table_number, at.leaf, column, at.position));
        values.push_back(std::move(value));
    }
    return values;
}

// Gives one value per entry, in the order asked for, with none for an empty entry so that places
// still match. An entry indexes the spec's columns without a bounds check, so callers must pass
// numbers within the spec.
FileResult<std::vector<Value>> picked_values(const ClusterTable& table, std::uint64_t row,
                                             std::span<const std::optional<std::size_t>> spec_columns) {
    DORNLET_TRY(auto at, locate(table, row));
    const auto& columns = table.info().spec.columns;
    std::vector<Value> values;
    values.reserve(spec_columns.size());
    for (const auto& column : spec_columns) {
        if (!column) {
            values.push_back(Value::none());
            continue;
        }
        DORNLET_TRY(auto value, read_cluster_value(table, table.table_number, at.leaf, columns[*column], at.position));
        values.push_back(std::move(value));
    }
    return values;
}

} // namespace cluster
} // namespace dornlet
