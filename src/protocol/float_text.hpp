#pragma once
// The shortest decimal text that reads back to the same value at the value's own width: an f32
// 0.1 is "0.1", not the digits of its double expansion. Whole numbers keep ".0" so that the
// text still reads as a float, and an exponent appears only for very large or small magnitudes.
// Callers handle non-finite values themselves (the wire has no text for them).

#include <string>

namespace lumo::protocol {

void append_shortest(std::string& out, float value);
void append_shortest(std::string& out, double value);

} // namespace lumo::protocol
