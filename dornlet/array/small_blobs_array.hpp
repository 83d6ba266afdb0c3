#pragma once
// Many small values packed end to end in one byte node, with their end offsets beside them.

#include "dornlet/array/array.hpp"

#include "dornlet/value.hpp"

#include <optional>

namespace dornlet {

struct SmallBlobsArray {
    Array lengths;
    RealmNode blobs;
    std::optional<Array> null;

    static FileResult<SmallBlobsArray> from_ref(SharedRealm realm, RealmRef ref);
    std::uint64_t count() const { return lengths.size(); }
    FileResult<std::optional<Bytes>> get(std::uint64_t index) const;
    bool is_null(std::uint64_t index) const;
    std::string debug() const;
};

} // namespace dornlet
