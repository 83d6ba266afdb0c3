#pragma once
// The commands read from standard input on their way to the loop: the reader appends one at a
// time, the loop takes the whole list. Nothing else is done under the lock.

#include "src/protocol/command.hpp"

#include <mutex>
#include <vector>

namespace lumo::wall {

class CommandQueue {
public:
    void append(Command command) {
        std::lock_guard lock(mutex_);
        commands_.push_back(std::move(command));
    }
    std::vector<Command> take_all() {
        std::lock_guard lock(mutex_);
        return std::exchange(commands_, {});
    }
    // A look without taking, for long work on the loop that gives up when a newer load waits.
    bool holds_load() const {
        std::lock_guard lock(mutex_);
        for (const auto& command : commands_) {
            if (command.get_if<Command::Load>() != nullptr) return true;
        }
        return false;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Command> commands_;
};

} // namespace lumo::wall
