#pragma once
// One node per value, referenced from a top array.

#include "dornlet/array/array.hpp"
#include "dornlet/value.hpp"

#include <optional>

namespace dornlet {

struct LongBlobsArray {
    Array array;

    static FileResult<LongBlobsArray> from_ref_with_context(SharedRealm realm, RealmRef ref);
    std::uint64_t count() const { return array.size(); }
    FileResult<std::optional<Bytes>> get(std::uint64_t index) const;
    bool is_null(std::uint64_t index) const;
    std::string debug() const { return "LongBlobsArray { array: " + array.debug() + " }"; }
};

} // namespace dornlet
