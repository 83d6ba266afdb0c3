#pragma once
// Colours handed to the drawing primitives: straight RGBA, four f32 in 0..1.

namespace quillon {

struct Colour {
    float r = 0, g = 0, b = 0, a = 0;
    friend bool operator==(const Colour&, const Colour&) = default;
};

} // namespace quillon
