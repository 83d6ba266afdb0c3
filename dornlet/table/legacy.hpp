#pragma once
// Building the tables of a legacy file: from a table's top array, or from a header and a data
// array (the sub-tables of a table column).

#include "dornlet/table/table.hpp"

namespace dornlet::table {

FileResult<Table> build_legacy(const Array& array, std::uint64_t table_number);
FileResult<Table> build_from(const Array& header_array, const Array& data_array, std::uint64_t table_number);
// The same, with the header's lists counted against `budget`.
FileResult<Table> build_from(const Array& header_array, const Array& data_array, std::uint64_t table_number, Budget& budget);

} // namespace dornlet::table
