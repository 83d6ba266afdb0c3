#pragma once
// The search index of a legacy column: a tree keyed by 4-byte chunks of each stored value's byte
// form, whose leaves name the rows holding the value.

#include "dornlet/array/array.hpp"
#include "dornlet/value.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dornlet {

struct Index {
    Array array;    // element 0 the key array's ref, element k + 1 the entry of key k
    Array offsets;  // the keys, ascending

    static FileResult<Index> from_ref(const SharedRealm& realm, RealmRef ref_);
    std::string debug() const { return "Index { array: " + array.debug() + ", offsets: " + offsets.debug() + " }"; }
};

namespace index {

// The byte form a value is indexed by; none for the variants that cannot be searched.
std::optional<std::vector<std::uint8_t>> search_bytes(const Value& value);
// The key of the four bytes at `value_offset` (a multiple of 4), padded past the end.
std::uint32_t key(const std::vector<std::uint8_t>& bytes, std::uint64_t value_offset);
// The first row found for `value`; a match rests on the keys alone.
FileResult<std::optional<std::uint64_t>> find_first(const Index& self, const Value& value);

} // namespace index
} // namespace dornlet
