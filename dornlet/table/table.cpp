#include "dornlet/table/table.hpp"

#include "dornlet/cluster/value.hpp"
#include "dornlet/column/read_scope.hpp"
#include "platform/sys/log.hpp"

#include <fmt/format.h>

#include <new>
#include <optional>

namespace dornlet {
namespace {

RealmFileError out_of_memory() { return RealmFileError::invalid("the file asks for more memory than there is"); }

} // namespace

FileResult<std::uint64_t> Table::legacy_row_count(const Legacy& legacy) const {
    if (legacy.header.columns.empty()) return invalid("No column at index 0: can't load row count");
    DORNLET_TRY(auto rows, legacy.header.columns[0]->count());
    // Every row takes some of the file's bytes; a larger count is damage, and get_rows would
    // reserve room for all of them.
    if (rows > legacy.realm->size()) {
        return invalid(fmt::format("table {} claims more rows than the file could hold", table_number_));
    }
    return rows;
}

FileResult<std::uint64_t> Table::row_count() const {
    try {
        if (const auto* legacy = std::get_if<Legacy>(&inner_)) return legacy_row_count(*legacy);
        DORNLET_TRY(auto leaves, std::get<Modern>(inner_).table.leaves());
        return leaves->total_rows;
    } catch (const std::bad_alloc&) {
        return std::unexpected(out_of_memory());
    }
}

FileResult<std::vector<Row>> Table::get_rows() const {
    try {
        // All rows of a legacy table count their sub-tables and link lists against one budget,
        // so that cells sharing one sub-table cannot multiply the work row after row.
        std::optional<read_scope::Scope> scope;
        if (const auto* legacy = std::get_if<Legacy>(&inner_)) scope.emplace(*legacy->realm);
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

ReaderResult<Row> Table::load_row(const Legacy& legacy, std::uint64_t row_number) const {
    const auto& columns = legacy.header.columns;
    std::vector<Value> values;
    values.reserve(columns.size());
    for (std::size_t i = 0; i < columns.size(); ++i) {
        lumo::log::info(table_log_target, "loading column {} for row {}", i, row_number);
        DORNLET_TRY(auto value, columns[i]->get(row_number));
        if (lumo::log::enabled(lumo::log::Level::Debug, table_log_target)) {
            lumo::log::debug(table_log_target, "Loaded column {} at row {}: {}", i, row_number, value.debug());
        }
        // A back-link cell without origin rows adds nothing to the row.
        if (!columns[i]->name() && value.is_none()) continue;
        values.push_back(std::move(value));
    }
    auto row = Row::assemble(std::move(values), legacy.header.names);
    if (!row) return std::unexpected(RealmReaderError(row.error()));
    return std::move(*row);
}

ReaderResult<Row> Table::get_row(std::uint64_t row_number) const {
    try {
        if (const auto* legacy = std::get_if<Legacy>(&inner_)) {
            read_scope::Scope scope(*legacy->realm);
            return load_row(*legacy, row_number);
        }
        const auto& modern = std::get<Modern>(inner_);
        DORNLET_TRY(auto values, cluster::row_values(modern.table, row_number));
        std::vector<std::string> names;
        for (const auto& column : modern.table.info().spec.columns) {
            if (column.col_key.backlink()) continue;
            names.push_back(column.name.value_or(std::string()));
        }
        auto row = Row::assemble(std::move(values), names);
        if (!row) return std::unexpected(RealmReaderError(row.error()));
        return std::move(*row);
    } catch (const std::bad_alloc&) {
        return std::unexpected(RealmReaderError(out_of_memory()));
    }
}

ColumnPick Table::pick(std::span<const std::string_view> names) const {
    ColumnPick pick;
    pick.columns.reserve(names.size());
    for (const std::string_view name : names) {
        std::optional<std::size_t> found;
        if (const auto* legacy = std::get_if<Legacy>(&inner_)) {
            const auto& columns = legacy->header.columns;
            for (std::size_t i = 0; i < columns.size() && !found; ++i) {
                if (auto column_name = columns[i]->name(); column_name && *column_name == name) found = i;
            }
        } else {
            // A null stored name is the empty text, as in a Row.
            const auto& columns = std::get<Modern>(inner_).table.info().spec.columns;
            for (std::size_t i = 0; i < columns.size() && !found; ++i) {
                if (!columns[i].col_key.backlink() && columns[i].name.value_or(std::string()) == name) found = i;
            }
        }
        pick.columns.push_back(found);
    }
    return pick;
}

ReaderResult<std::vector<Value>> Table::load_picked(std::uint64_t row_number, const ColumnPick& pick) const {
    if (const auto* legacy = std::get_if<Legacy>(&inner_)) {
        std::vector<Value> values;
        values.reserve(pick.columns.size());
        for (const auto& column : pick.columns) {
            if (!column) {
                values.push_back(Value::none());
                continue;
            }
            DORNLET_TRY(auto value, legacy->header.columns[*column]->get(row_number));
            values.push_back(std::move(value));
        }
        return values;
    }
    DORNLET_TRY(auto values, cluster::picked_values(std::get<Modern>(inner_).table, row_number, pick.columns));
    return values;
}

ReaderResult<std::vector<Value>> Table::get_picked(std::uint64_t row_number, const ColumnPick& pick) const {
    try {
        std::optional<read_scope::Scope> scope;
        if (const auto* legacy = std::get_if<Legacy>(&inner_)) scope.emplace(*legacy->realm);
        return load_picked(row_number, pick);
    } catch (const std::bad_alloc&) {
        return std::unexpected(RealmReaderError(out_of_memory()));
    }
}

FileResult<std::vector<std::vector<Value>>> Table::get_picked_rows(const ColumnPick& pick) const {
    try {
        std::optional<read_scope::Scope> scope;
        if (const auto* legacy = std::get_if<Legacy>(&inner_)) scope.emplace(*legacy->realm);
        DORNLET_TRY(auto n, row_count());
        std::vector<std::vector<Value>> rows;
        rows.reserve(n);  // bounded: a table never claims more rows than the file has bytes
        for (std::uint64_t r = 0; r < n; ++r) {
            auto row = load_picked(r, pick);
            if (!row) return std::unexpected(row.error().into_file_error());
            rows.push_back(std::move(*row));
        }
        return rows;
    } catch (const std::bad_alloc&) {
        return std::unexpected(out_of_memory());
    }
}

std::vector<const Column*> Table::columns() const {
    std::vector<const Column*> out;
    if (const auto* legacy = std::get_if<Legacy>(&inner_)) {
        for (const auto& c : legacy->header.columns) out.push_back(c.get());
        return out;
    }
    for (const auto& c : std::get<Modern>(inner_).columns) out.push_back(&c);
    return out;
}

std::string Table::debug() const {
    if (const auto* legacy = std::get_if<Legacy>(&inner_)) {
        return fmt::format("Table {{ inner: Legacy {{ header: {} }}, table_number: {} }}", legacy->header.debug(), table_number_);
    }
    const auto& modern = std::get<Modern>(inner_);
    std::vector<std::string> columns;
    for (const auto& c : modern.columns) columns.push_back(c.debug());
    return fmt::format("Table {{ inner: Modern {{ table: {}, columns: [{}] }}, table_number: {} }}", modern.table.debug(),
                       fmt::join(columns, ", "), table_number_);
}

} // namespace dornlet
