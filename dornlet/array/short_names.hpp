#pragma once
// The names a short-string leaf holds (a table's column names, a group's table names), paid for
// from the file's budget before they are read; a null slot reads as the empty name.

#include "dornlet/array/array.hpp"
#include "dornlet/cluster/spec.hpp"

#include <string>
#include <vector>

namespace dornlet {

FileResult<std::vector<std::string>> read_short_names(const Array& array, Budget& budget);

} // namespace dornlet
