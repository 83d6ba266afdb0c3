#pragma once
// The field table of the load command, in its written order.

#include "src/protocol/field_table.hpp"
#include "src/protocol/load_command.hpp"

#include <array>

namespace lumo::protocol {

extern const std::array<Field<LoadCommand>, 17> load_fields;

} // namespace lumo::protocol
