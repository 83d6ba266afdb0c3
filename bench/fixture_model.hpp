#pragma once
// Games built from real maps of the shared test data, once per program, for the benchmarks.

#include "bench/fixture_text.hpp"
#include "quillon/game/game_model.hpp"

#include <map>
#include <optional>
#include <string>

namespace bench {

// The map's game with pp, built on first use and kept; null when the file is missing or does not build.
inline quillon::GameModel* fixture_model(const std::string& relative) {
    static std::map<std::string, std::optional<quillon::GameModel>> models;
    auto& slot = models[relative];
    if (!slot) {
        const std::string text = fixture_text(relative);
        if (text.empty()) return nullptr;
        auto model = quillon::GameModel::build(text, 0, false, true);
        if (!model) return nullptr;
        slot = std::move(*model);
    }
    return &*slot;
}

} // namespace bench
