/*
 * Opens the paired second and nanosecond trees and joins the two values of a row into a timestamp.
 * The data reference leads to an array whose slot 0 names the seconds tree and slot 1 the
 * nanoseconds tree, and both must be present for the column to exist. A read consults the seconds
 * first, since they decide whether there is a time at all, and uses the same row number in both
 * trees.
 */
#include "dornlet/column/timestamp.hpp"

#include "dornlet/cluster/value.hpp"

namespace dornlet {

FileResult<std::shared_ptr<const Column>> TimestampColumn::make(const SharedRealm& realm, RealmRef data_ref,
                                                                std::optional<RealmRef> index_ref, ColumnAttributes attributes,
                                                                std::string name) {
    DORNLET_TRY(auto pair, Array::from_ref(realm, data_ref));
    std::optional<Index> index;
    if (index_ref) {
        DORNLET_TRY(index, Index::from_ref(realm, *index_ref));
    }
    DORNLET_TRY(auto seconds_node, pair.get_node(0));
    DORNLET_TRY(auto nanos_node, pair.get_node(1));
    // If both trees are missing, the message names the seconds.
    if (!seconds_node || !nanos_node) {
        return invalid(fmt::format("timestamp column '{}' lacks its {} tree", name, seconds_node ? "nanoseconds" : "seconds"));
    }
    DORNLET_TRY(auto seconds, BpTree<element::NullableInt>::from_ref(realm, seconds_node->ref_, {}));
    DORNLET_TRY(auto nanoseconds, BpTree<element::Int>::from_ref(realm, nanos_node->ref_, {}));
    return std::shared_ptr<const Column>(
        new TimestampColumn(std::move(name), std::move(seconds), std::move(nanoseconds), std::move(index), attributes));
}

std::string TimestampColumn::debug() const {
    return fmt::format("TimestampColumn {{ seconds: {}, nanoseconds: {}, index: {}, attributes: {}, name: \"{}\" }}",
                       seconds_.debug(), nanoseconds_.debug(), column::index_debug(index_), attributes_.debug(), name_);
}

FileResult<Value> TimestampColumn::get(std::uint64_t row) const {
    DORNLET_TRY(auto seconds, seconds_.get(row));
    if (!seconds) return Value::none();
    // Zero seconds gives the default Timestamp without consulting the nanoseconds tree.
    if (*seconds == 0) return Value::timestamp(Timestamp{});
    DORNLET_TRY(auto nanoseconds, nanoseconds_.get(row));
    // Only the low 32 bits count, unsigned; a date outside the representable range or a
    // nanosecond count that is no leap second's reads as null.
    const auto t = cluster::timestamp_from_parts(*seconds, static_cast<std::uint32_t>(nanoseconds));
    return t ? Value::timestamp(*t) : Value::none();
}

} // namespace dornlet
