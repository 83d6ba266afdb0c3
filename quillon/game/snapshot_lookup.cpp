// The snapshot the renderer draws each frame.

#include "quillon/game/game_model.hpp"
#include "platform/sys/bisect.hpp"

#include <algorithm>

namespace quillon {

std::optional<Snapshot> GameModel::snapshot_at(double t) const {
    if (snapshots.empty()) return std::nullopt;
    // A time that is not a number fails the test, so such a snapshot counts as later.
    const std::size_t k =
        lumo::partition_point(std::span<const Snapshot>(snapshots), [t](const Snapshot& s) { return t >= s.time; });
    const Snapshot& base = snapshots[k == 0 ? 0 : k - 1];
    const std::size_t n = k == 0 ? 1 : k;
    Snapshot out = base;
    out.time = t;
    if (n < snapshots.size() && t > base.time) {
        const Snapshot& next = snapshots[n];
        const double span = next.time - base.time;
        if (span > 0.0) {
            const auto f = static_cast<float>(std::clamp((t - base.time) / span, 0.0, 1.0));
            out.cursor.x = base.cursor.x + f * (next.cursor.x - base.cursor.x);
            out.cursor.y = base.cursor.y + f * (next.cursor.y - base.cursor.y);
        }
    }
    return out;
}

} // namespace quillon
