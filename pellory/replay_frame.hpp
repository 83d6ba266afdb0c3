#pragma once
// One frame of a replay: where the cursor is and which keys are held.

namespace pellory {

struct ReplayFrame {
    double time = 0.0;  // ms
    float x = 0.0f;     // playfield units
    float y = 0.0f;
    bool key1 = false;
    bool key2 = false;
    bool flag = false;

    friend bool operator==(const ReplayFrame&, const ReplayFrame&) = default;
};

} // namespace pellory
