#include "quillon/game/performance.hpp"

namespace quillon {

// The calculator is not part of this build yet: a model asked for performance points is returned
// without them, as when the calculator refuses a map.
void fill_performance(GameModel&, std::string_view, tarnwick::Mods, const pellory::Judge&) {}

} // namespace quillon
