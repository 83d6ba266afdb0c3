#pragma once
// What the loop hands to the command handler from one take of the queue: a burst of track
// changes runs only its last load.

#include "src/protocol/command.hpp"

#include <cstddef>
#include <vector>

namespace lumo::wall {

struct CommandBatch {
    std::vector<Command> commands;
    std::size_t skipped_loads = 0;
};

// Each run of consecutive loads shrinks to its last one; loads with anything between them all
// stay, and the order of what stays is unchanged.
CommandBatch collapse_loads(std::vector<Command> queued);

} // namespace lumo::wall
