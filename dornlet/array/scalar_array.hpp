/*
 * Decodes the number at an index from raw payload bytes, either from a loaded node or straight
 * from a reference. Both ways end in the same helper, which bounds the index by the payload; the
 * member getter first compares it with the node's element count as well.
 */
#pragma once
// Fixed-size IEEE numbers: 4-byte floats or 8-byte doubles, little-endian.

#include "dornlet/realm.hpp"

#include <bit>
#include <cstring>
#include <fmt/format.h>

namespace dornlet {

template <class F>
struct ScalarArray {
    static_assert(sizeof(F) == 4 || sizeof(F) == 8);
    RealmNode node;

    FileResult<F> get(std::uint64_t index) const {
        if (index >= node.header.size) return invalid(fmt::format("Index out of bounds: {} >= {}", index, node.header.size));
        return at(node.payload_bytes(), index);
    }
    // Reads one number without building a RealmNode: the payload is sliced from just past the
    // 8-byte header.
    static FileResult<F> get_from_ref(const Realm& realm, RealmRef ref, std::uint64_t index) {
        DORNLET_TRY(auto header, NodeHeader::parse(realm, ref));
        DORNLET_TRY(auto length, header.payload_length());
        DORNLET_TRY(auto payload, realm.slice(ref.value + 8, length));
        return at(payload, index);
    }
    std::string debug() const { return "ScalarArray { node: " + node.debug() + " }"; }

private:
    static FileResult<F> at(ByteSpan payload, std::uint64_t index) {
        if (index >= payload.size() / sizeof(F)) return invalid(fmt::format("number {} outside the array payload", index));
        using Bits = std::conditional_t<sizeof(F) == 4, std::uint32_t, std::uint64_t>;
        // Joining from the highest byte down makes the result independent of the host's byte
        // order: 00 00 80 3F becomes 0x3F800000, which is 1.0f.
        Bits bits = 0;
        for (std::size_t i = sizeof(F); i-- > 0;) bits = bits << 8 | payload[index * sizeof(F) + i];
        return std::bit_cast<F>(bits);
    }
};

} // namespace dornlet
