#pragma once
// The header of a legacy table: which columns it has, of which types, under which names, and
// where each column's data (and search index) lives in the table's data array.

#include "dornlet/array/array.hpp"
#include "dornlet/cluster/spec.hpp"
#include "dornlet/column/column.hpp"
#include "dornlet/value.hpp"

#include <memory>
#include <string>
#include <vector>

namespace dornlet {

struct TableHeader {
    std::vector<std::shared_ptr<const Column>> columns;
    std::vector<ColumnType> types;   // one per column
    std::vector<std::string> names;  // of the named columns, in column order: a row's keys

    std::string debug() const;
};

namespace table::header {

// Every column or none: the first failing column ends the build.
FileResult<TableHeader> build(const Array& header_array, const Array& data_array);
// The same, with the header's lists counted against `budget`.
FileResult<TableHeader> build(const Array& header_array, const Array& data_array, Budget& budget);

FileResult<TableHeader> from_parts(const Array& data_array, const std::vector<ColumnType>& column_types,
                                   const std::vector<std::string>& column_names,
                                   const std::vector<ColumnAttributes>& column_attributes,
                                   const std::optional<Array>& sub_spec_array);

} // namespace table::header
} // namespace dornlet
