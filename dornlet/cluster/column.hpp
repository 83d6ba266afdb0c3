#pragma once
// A column handle of a modern table, and the read of all values of one row.

#include "dornlet/cluster/table.hpp"
#include "dornlet/value.hpp"

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace dornlet {

class ClusterColumn final : public Column {
public:
    ClusterColumn(ClusterTable table, std::uint64_t slot, std::optional<std::string> name, bool nullable, bool indexed)
        : table_(std::move(table)), slot_(slot), name_(std::move(name)), nullable_(nullable), indexed_(indexed) {}

    std::string debug() const override;
    FileResult<Value> get(std::uint64_t row) const override;
    FileResult<bool> is_null(std::uint64_t row) const override;
    FileResult<std::uint64_t> count() const override;
    bool is_nullable() const override { return nullable_; }
    bool is_indexed() const override { return indexed_; }
    ReaderResult<std::optional<std::uint64_t>> find_first(const Value& value) const override;
    std::optional<std::string> name() const override { return name_; }
    std::uint64_t slot() const { return slot_; }

private:
    ClusterTable table_;
    std::uint64_t slot_;
    std::optional<std::string> name_;
    bool nullable_;
    bool indexed_;
};

namespace cluster {
// One value per spec column that is not a back-link column, in spec order.
FileResult<std::vector<Value>> row_values(const ClusterTable& table, std::uint64_t row);
// The values of the given spec columns of one row, in the order given; none where no column is.
FileResult<std::vector<Value>> picked_values(const ClusterTable& table, std::uint64_t row,
                                             std::span<const std::optional<std::size_t>> spec_columns);
} // namespace cluster

} // namespace dornlet
