#include "src/stable/collection_db.hpp"

#include "src/stable/db_cursor.hpp"

#include <fmt/format.h>
#include <new>

namespace lumo::stable {

namespace {

constexpr std::string_view collection_db_name = "collection.db";
constexpr std::size_t min_collection_bytes = 1 + 4; // absent name, empty list
constexpr std::size_t min_md5_bytes = 1;            // absent string

Result<CollectionDb> decode_collection_db(std::string_view bytes) {
    DbCursor in(bytes, collection_db_name);
    CollectionDb db;
    auto version = in.i32();
    if (!version) return std::unexpected(version.error());
    db.version = *version;
    auto n = in.count("collection", min_collection_bytes);
    if (!n) return std::unexpected(n.error());
    db.collections.reserve(*n);
    for (std::size_t i = 0; i < *n; ++i) {
        in.set_item("collection", i);
        StoredCollection collection;
        auto name = in.string();
        if (!name) return std::unexpected(name.error());
        collection.name = std::move(*name);
        auto md5_count = in.count("MD5", min_md5_bytes);
        if (!md5_count) return std::unexpected(md5_count.error());
        collection.md5s.reserve(*md5_count);
        for (std::size_t k = 0; k < *md5_count; ++k) {
            auto md5 = in.string();
            if (!md5) return std::unexpected(md5.error());
            collection.md5s.push_back(std::move(*md5));
        }
        db.collections.push_back(std::move(collection));
    }
    if (in.left() != 0) return in.refuse(fmt::format("{} bytes after the end", in.left()), in.position());
    return db;
}

} // namespace

Result<CollectionDb> read_collection_db(std::string_view bytes) {
    try {
        return decode_collection_db(bytes);
    } catch (const std::bad_alloc&) {
        return fail(fmt::format("{}: out of memory", collection_db_name));
    }
}

} // namespace lumo::stable
