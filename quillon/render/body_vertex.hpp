#pragma once
// One corner of a slider-body segment quad for the distance prepass: 28 bytes, uploaded as is.

#include <array>

namespace quillon {

struct BodyVertex {
    std::array<float, 2> pos;    // quad corner, target pixels
    std::array<float, 2> start;  // the segment's end points
    std::array<float, 2> end;
    float radius;                // body radius, without the quad's margin
    friend bool operator==(const BodyVertex&, const BodyVertex&) = default;
};
static_assert(sizeof(BodyVertex) == 28);

} // namespace quillon
