#pragma once
// The performance-points back-fill: the loaded play built again with pp on a thread of its own,
// from copies of what the load used, its result posted back with the load it belongs to.

#include "src/protocol/command.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <variant>

namespace lumo::wall {

struct PpJob {
    std::variant<std::filesystem::path, std::string> beatmap;  // the file, or the beatmap text
    std::uint32_t mods = 0;
    bool hidden = false;
    std::uint64_t load_seq = 0;
};

// Builds the model with pp and posts `PpReady` for the job's load (no model on failure, logged).
void pp_worker(const PpJob& job, const std::function<void(Command)>& post);

} // namespace lumo::wall
