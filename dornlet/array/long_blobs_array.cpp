/*
 * Reads each blob from a node of its own, reached through a top array of references. A zero
 * reference and a node of size 0 both read as none.
 */
#include "dornlet/array/long_blobs_array.hpp"

#include "platform/sys/log.hpp"

#include <fmt/format.h>

namespace dornlet {

FileResult<LongBlobsArray> LongBlobsArray::from_ref_with_context(SharedRealm realm, RealmRef ref) {
    DORNLET_TRY(auto array, Array::from_ref(std::move(realm), ref));
    // Without this check, plain numbers in the array would be followed as references.
    if (!array.node().header.has_refs()) return invalid("LongBlobsArray must have references");
    if (!array.node().header.context_flag()) return invalid("LongBlobsArray must have context flag set");
    return LongBlobsArray{std::move(array)};
}

FileResult<std::optional<Bytes>> LongBlobsArray::get(std::uint64_t index) const {
    DORNLET_TRY(auto ref, array.get_ref(index));
    if (!ref) {
        lumo::log::warn("dornlet::array::long_blobs_array", "get: index={} returned NULL", index);
        return std::optional<Bytes>{};
    }
    DORNLET_TRY(auto node, RealmNode::from_ref(array.node().realm, *ref));
    const std::uint64_t n = node.header.size;
    if (n == 0) return std::optional<Bytes>{};
    const ByteSpan payload = node.payload_bytes();
    // The copy below goes by the header's size alone, so a payload shorter than that would be read
    // past its end. Extra payload bytes are left out.
    if (payload.size() < n) {
        return invalid(fmt::format("LongBlobsArray: size ({}) is greater than payload length ({})", n, payload.size()));
    }
    return std::optional<Bytes>{Bytes(payload.begin(), payload.begin() + n)};
}

// Parses just the child's header and copies no bytes. A reference that cannot be read counts as
// null, a header that cannot be parsed as not null.
bool LongBlobsArray::is_null(std::uint64_t index) const {
    auto ref = array.get_ref(index);
    if (!ref || !*ref) return true;
    auto header = NodeHeader::parse(*array.node().realm, **ref);
    return header && header->size == 0;
}

} // namespace dornlet
