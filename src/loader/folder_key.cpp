/*
 * Hashes bytes with a four-word state, fed eight bytes at a time and folded to 64 bits at the end,
 * and prints the hash of a path as a folder name. Changing a constant, a rotation or the order of
 * steps would give known paths new names, so their earlier extractions would no longer be found.
 */
#include "src/loader/folder_key.hpp"

#include <fmt/format.h>

#include <bit>

namespace lumo::loader {
namespace {

struct State {
    std::uint64_t v0 = 0x736f6d6570736575ULL;
    std::uint64_t v1 = 0x646f72616e646f6dULL;
    std::uint64_t v2 = 0x6c7967656e657261ULL;
    std::uint64_t v3 = 0x7465646279746573ULL;

    void round() {
        v0 += v1;
        v1 = std::rotl(v1, 13);
        v1 ^= v0;
        v0 = std::rotl(v0, 32);
        v2 += v3;
        v3 = std::rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = std::rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = std::rotl(v1, 17);
        v1 ^= v2;
        v2 = std::rotl(v2, 32);
    }
    void absorb(std::uint64_t m) {
        v3 ^= m;
        round();
        v0 ^= m;
    }
};

} // namespace

std::uint64_t siphash13(std::string_view bytes) {
    State s;
    std::size_t at = 0;
    for (; at + 8 <= bytes.size(); at += 8) {
        std::uint64_t m = 0;
        // Going from the eighth byte down reads the word as little-endian on every machine.
        for (int i = 7; i >= 0; --i) m = (m << 8) | static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
        s.absorb(m);
    }
    // The last word has the length modulo 256 on top and the left-over bytes below: `abc` gives
    // 0x0300000000636261.
    std::uint64_t last = static_cast<std::uint64_t>(bytes.size() & 0xff) << 56;
    for (std::size_t i = 0; at + i < bytes.size(); ++i) {
        last |= static_cast<std::uint64_t>(static_cast<std::uint8_t>(bytes[at + i])) << (8 * i);
    }
    s.absorb(last);
    s.v2 ^= 0xff;
    s.round();
    s.round();
    s.round();
    return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

std::string extraction_folder_name(std::string_view path_text) {
    std::string bytes(path_text);
    bytes += '\xff';
    return fmt::format("{:016x}", siphash13(bytes));
}

} // namespace lumo::loader
