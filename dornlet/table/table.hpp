#pragma once
// One table handle over either file layout: its row count, all its rows, or one row.

#include "dornlet/cluster/column.hpp"
#include "dornlet/cluster/table.hpp"
#include "dornlet/value.hpp"

#include <cstdint>
#include <variant>
#include <vector>

namespace dornlet {

class Table {
public:
    struct Modern {
        ClusterTable table;
        std::vector<ClusterColumn> columns;  // the spec's columns, back-link columns left out
    };
    using Inner = std::variant<Modern>;

    Table(Inner inner, std::uint64_t table_number) : inner_(std::move(inner)), table_number_(table_number) {}

    FileResult<std::uint64_t> row_count() const;
    FileResult<std::vector<Row>> get_rows() const;
    ReaderResult<Row> get_row(std::uint64_t row_number) const;

    std::uint64_t table_number() const { return table_number_; }
    const std::vector<ClusterColumn>& columns() const { return std::get<Modern>(inner_).columns; }
    const ClusterTable& cluster() const { return std::get<Modern>(inner_).table; }
    // Every column of the table's spec, back-link columns included.
    const Spec& spec() const { return std::get<Modern>(inner_).table.info().spec; }
    std::string debug() const;

private:
    Inner inner_;
    std::uint64_t table_number_;
};

} // namespace dornlet
