#include "src/wall/command_batch.hpp"

#include <optional>

namespace lumo::wall {

CommandBatch collapse_loads(std::vector<Command> queued) {
    CommandBatch batch;
    batch.commands.reserve(queued.size());
    std::optional<Command> held;
    for (auto& command : queued) {
        if (command.get_if<Command::Load>() != nullptr) {
            if (held) ++batch.skipped_loads;
            held = std::move(command);
            continue;
        }
        if (held) {
            batch.commands.push_back(std::move(*held));
            held.reset();
        }
        batch.commands.push_back(std::move(command));
    }
    if (held) batch.commands.push_back(std::move(*held));
    return batch;
}

} // namespace lumo::wall
