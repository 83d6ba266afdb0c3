#pragma once
// Decoding one cell of a modern table from its cluster leaf, for every column type the reader
// knows, with the null rules, the defaults of absent columns and the list form.

#include "dornlet/array/array.hpp"
#include "dornlet/cluster/table.hpp"
#include "dornlet/value.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace dornlet::cluster {

FileResult<Value> read_cluster_value(const ClusterTable& table, std::uint64_t table_number, const Array& leaf,
                                     const SpecColumn& column, std::uint64_t position);

// Seconds and nanoseconds since 1970-01-01 00:00 UTC; none outside the representable dates or
// for a nanosecond count that is not a leap second's.
std::optional<Timestamp> timestamp_from_parts(std::int64_t seconds, std::int64_t nanoseconds);

// Widths 1, 2 and 4 unsigned, 8 to 32 sign-extended, 64 as stored.
FileResult<std::int64_t> read_signed_element(ByteSpan payload, unsigned width, std::uint64_t index);

// The per-type element readers; each opens the column's node at `ref`.
FileResult<std::optional<std::int64_t>> read_int_element(const SharedRealm& realm, RealmRef ref, std::uint64_t p, bool nullable);
FileResult<std::optional<bool>> read_bool_element(const SharedRealm& realm, RealmRef ref, std::uint64_t p, bool nullable);
FileResult<std::optional<std::string>> read_string_element(const SharedRealm& realm, RealmRef ref, std::uint64_t p);
FileResult<std::optional<Bytes>> read_blob_element(const SharedRealm& realm, RealmRef ref, std::uint64_t p);
FileResult<Value> read_mixed_element(const SharedRealm& realm, RealmRef ref, std::uint64_t p);
FileResult<std::optional<Timestamp>> read_timestamp_element(const SharedRealm& realm, RealmRef ref, std::uint64_t p);
FileResult<std::optional<float>> read_float_element(const SharedRealm& realm, RealmRef ref, std::uint64_t p, bool nullable);
FileResult<std::optional<double>> read_double_element(const SharedRealm& realm, RealmRef ref, std::uint64_t p, bool nullable);
FileResult<std::optional<Bytes>> read_fixed_bytes_element(const SharedRealm& realm, RealmRef ref, std::uint64_t p, std::size_t n);

// The leaves of a list's B+tree, depth first.
FileResult<std::vector<RealmRef>> collect_list_leaves(const SharedRealm& realm, RealmRef list_ref);

} // namespace dornlet::cluster
