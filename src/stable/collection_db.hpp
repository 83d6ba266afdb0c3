#pragma once
// osu!stable's collections, collection.db, read whole from its published layout: a version, and
// per collection an optional name and a list of optional beatmap MD5s, exactly as stored.

#include "platform/sys/error.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumo::stable {

struct StoredCollection {
    std::optional<std::string> name;
    std::vector<std::optional<std::string>> md5s;
    friend bool operator==(const StoredCollection&, const StoredCollection&) = default;
};

struct CollectionDb {
    std::int32_t version = 0;
    std::vector<StoredCollection> collections;
    friend bool operator==(const CollectionDb&, const CollectionDb&) = default;
};

// Fails, saying what and where, on any read past the end, a bad string, a count that is
// negative or could not fit in the bytes left, bytes after the last collection, or memory
// running out (collections counted from 0).
Result<CollectionDb> read_collection_db(std::string_view bytes);

} // namespace lumo::stable
