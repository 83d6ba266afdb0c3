#include "dornlet/table/table.hpp"

#include "dornlet/cluster/value.hpp"

#include <fmt/format.h>

#include <new>

namespace dornlet {
namespace {

constexpr std::uint64_t backlink_type = 14;

RealmFileError out_of_memory() { return RealmFileError::invalid("the file asks for more memory than there is"); }

} // namespace

FileResult<std::uint64_t> Table::row_count() const {
    try {
        DORNLET_TRY(auto leaves, std::get<Modern>(inner_).table.leaves());
        return leaves->total_rows;
    } catch (const std::bad_alloc&) {
        return std::unexpected(out_of_memory());
    }
}

FileResult<std::vector<Row>> Table::get_rows() const {
    try {
        DORNLET_TRY(auto n, row_count());
        std::vector<Row> rows;
        rows.reserve(n);  // bounded: a table never claims more rows than the file has bytes
        for (std::uint64_t r = 0; r < n; ++r) {
            auto row = get_row(r);
            if (!row) return std::unexpected(row.error().into_file_error());
            rows.push_back(std::move(*row));
        }
        return rows;
    } catch (const std::bad_alloc&) {
        return std::unexpected(out_of_memory());
    }
}

ReaderResult<Row> Table::get_row(std::uint64_t row_number) const {
    try {
        const auto& modern = std::get<Modern>(inner_);
        DORNLET_TRY(auto values, cluster::row_values(modern.table, row_number));
        std::vector<std::string> names;
        for (const auto& column : modern.table.info().spec.columns) {
            if (column.col_key.type_code() == backlink_type) continue;
            names.push_back(column.name.value_or(std::string()));
        }
        auto row = Row::assemble(std::move(values), names);
        if (!row) return std::unexpected(RealmReaderError(row.error()));
        return std::move(*row);
    } catch (const std::bad_alloc&) {
        return std::unexpected(RealmReaderError(out_of_memory()));
    }
}

std::string Table::debug() const {
    const auto& modern = std::get<Modern>(inner_);
    std::vector<std::string> columns;
    for (const auto& c : modern.columns) columns.push_back(c.debug());
    return fmt::format("Table {{ inner: Modern {{ table: {}, columns: [{}] }}, table_number: {} }}", modern.table.debug(),
                       fmt::join(columns, ", "), table_number_);
}

} // namespace dornlet
