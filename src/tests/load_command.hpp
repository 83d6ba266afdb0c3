#pragma once
// The renderer's load command for a beatmap path, every other field left as the protocol
// defaults it.

#include "src/protocol/command.hpp"

#include <string>
#include <utility>

namespace lumo::wall::testing {

inline Command load(std::string path) {
    Command::Load l;
    l.path = std::move(path);
    return Command(std::move(l));
}

} // namespace lumo::wall::testing
