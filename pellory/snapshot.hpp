#pragma once
// The state of the automatic play at one instant, as far as the drawers need it beyond the game
// model's timelines.

#include "pellory/score.hpp"

#include <cstdint>
#include <vector>

namespace pellory {

struct SnapshotSlider {
    std::uint64_t object = 0;
    bool tracking = false;
};

struct SnapshotSpinner {
    std::uint64_t object = 0;
    float rotation = 0.0f;  // degrees
    float turned = 0.0f;    // full spins × 360 + the best partial turn, degrees
    bool spinning = false;
};

struct Snapshot {
    std::vector<SnapshotSlider> sliders;    // visible sliders, in object order
    std::vector<SnapshotSpinner> spinners;  // visible spinners, in object order
    double time = 0.0;
    Cursor cursor;
    bool key1 = false;
    bool key2 = false;
    bool flag = false;
};

} // namespace pellory
