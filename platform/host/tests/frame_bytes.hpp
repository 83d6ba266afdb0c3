#pragma once
// The numbers of an instance-socket frame spelled out byte by byte, so that the tests can build
// frames (damaged ones included) without the encoder they check.

#include <cstdint>
#include <string>

namespace lumo::host::testing {

// `v` as the four big-endian bytes a frame stores a number in.
inline std::string u32(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

} // namespace lumo::host::testing
