#pragma once
// One table handle over either file layout: its row count, all its rows, or one row.

#include "dornlet/cluster/column.hpp"
#include "dornlet/cluster/table.hpp"
#include "dornlet/table/header.hpp"
#include "dornlet/value.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

namespace dornlet {

// The log target of the table readers of both layouts.
inline constexpr std::string_view table_log_target = "dornlet::table";

// The columns a read fetches, by name: for each name the first column that has it (the one
// Row::value finds), or none, which reads as a none value. Made by Table::pick for that table.
struct ColumnPick {
    std::vector<std::optional<std::size_t>> columns;  // a modern table's spec index, a legacy table's column
};

class Table {
public:
    struct Modern {
        ClusterTable table;
        std::vector<ClusterColumn> columns;  // the spec's columns, back-link columns left out
    };
    struct Legacy {
        TableHeader header;
        SharedRealm realm;
    };
    using Inner = std::variant<Modern, Legacy>;

    Table(Inner inner, std::uint64_t table_number) : inner_(std::move(inner)), table_number_(table_number) {}

    FileResult<std::uint64_t> row_count() const;
    FileResult<std::vector<Row>> get_rows() const;
    ReaderResult<Row> get_row(std::uint64_t row_number) const;

    // Reading only some cells of a row: a reader that needs a few columns does not decode the
    // others, nor builds a Row of named values. The cells come in the order of the names.
    ColumnPick pick(std::span<const std::string_view> names) const;
    ReaderResult<std::vector<Value>> get_picked(std::uint64_t row_number, const ColumnPick& pick) const;
    // Every row's picked cells, counted against one budget as get_rows counts them.
    FileResult<std::vector<std::vector<Value>>> get_picked_rows(const ColumnPick& pick) const;

    std::uint64_t table_number() const { return table_number_; }
    bool is_legacy() const { return std::holds_alternative<Legacy>(inner_); }
    // The columns of either layout: a modern table's without its back-link columns, a legacy
    // table's all of them.
    std::vector<const Column*> columns() const;
    const std::vector<ClusterColumn>& modern_columns() const { return std::get<Modern>(inner_).columns; }
    const ClusterTable& cluster() const { return std::get<Modern>(inner_).table; }
    // Every column of a modern table's spec, back-link columns included.
    const Spec& spec() const { return std::get<Modern>(inner_).table.info().spec; }
    const TableHeader& header() const { return std::get<Legacy>(inner_).header; }
    std::string debug() const;

private:
    FileResult<std::uint64_t> legacy_row_count(const Legacy& legacy) const;
    ReaderResult<Row> load_row(const Legacy& legacy, std::uint64_t row_number) const;
    ReaderResult<std::vector<Value>> load_picked(std::uint64_t row_number, const ColumnPick& pick) const;
    Inner inner_;
    std::uint64_t table_number_;
};

} // namespace dornlet
