/*
 * Cuts single values out of one shared byte node, guided by an array of end offsets and, when
 * present, an array of null flags. Loading checks the shape of the top array once; reading then
 * checks each flag and offset as it is used.
 */
#include "dornlet/array/small_blobs_array.hpp"

#include <fmt/format.h>

namespace dornlet {

FileResult<SmallBlobsArray> SmallBlobsArray::from_ref(SharedRealm realm, RealmRef ref) {
    DORNLET_TRY(auto top, Array::from_ref(std::move(realm), ref));
    if (top.size() < 2) return invalid("SmallBlobsArray size must be at least 2");
    if (top.size() > 3) return invalid("SmallBlobsArray size must be at most 3");
    DORNLET_TRY(auto lengths, top.get_array(0));
    DORNLET_TRY(auto blobs, top.get_node(1));
    if (!lengths || !blobs) return invalid("SmallBlobsArray without its lengths or blobs");
    std::optional<Array> null;
    if (top.size() == 3) {
        DORNLET_TRY(null, top.get_array(2));
        // Equal sizes make an index that is valid for the lengths valid for the flags too.
        if (null && null->size() != lengths->size()) {
            return invalid(fmt::format("SmallBlobsArray null flags ({}) and lengths ({}) differ in size", null->size(),
                                       lengths->size()));
        }
    }
    return SmallBlobsArray{std::move(*lengths), std::move(*blobs), std::move(null)};
}

FileResult<std::optional<Bytes>> SmallBlobsArray::get(std::uint64_t index) const {
    if (null) {
        DORNLET_TRY(auto m, null->get(index));
        if (m == 1) return std::optional<Bytes>{};
        if (m != 0) return invalid(fmt::format("Invalid null value: {}", m));
    }
    // A value begins where the one before it ends: with lengths {3, 3, 8}, index 0 takes bytes 0
    // to 2, index 1 is empty but not null, and index 2 takes bytes 3 to 7.
    std::uint64_t begin = 0;
    if (index > 0) {
        DORNLET_TRY(begin, lengths.get(index - 1));
    }
    DORNLET_TRY(auto end, lengths.get(index));
    // Together with the payload check below, this keeps both ends of the copy inside the payload.
    if (end < begin) return invalid(fmt::format("Invalid blob length: end ({}) < begin ({})", end, begin));
    const ByteSpan payload = blobs.payload_bytes();
    if (end > payload.size()) return invalid(fmt::format("Blob end index out of bounds: {} >= {}", end, payload.size()));
    return std::optional<Bytes>{Bytes(payload.begin() + begin, payload.begin() + end)};
}

// Without flags nothing is null. A flag that cannot be read counts as not null here, whereas get
// returns the error.
bool SmallBlobsArray::is_null(std::uint64_t index) const {
    if (!null) return false;
    auto m = null->get(index);
    return m && *m == 1;
}

std::string SmallBlobsArray::debug() const {
    return fmt::format("SmallBlobsArray {{ lengths: {}, blobs: {}, null: {} }}", lengths.debug(), blobs.debug(),
                       null ? "Some(" + null->debug() + ")" : std::string("None"));
}

} // namespace dornlet
