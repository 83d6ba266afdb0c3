/*
 * Builds the table directory from a file's top array and hands out tables by number. Slot 0 of the
 * top array gives the names and slot 1 the table references; the format version decides whether
 * those references stay an array, resolved at each request, or are read at once into shared
 * cluster data. Both into_group and get_table turn a failed allocation into an invalid-file error.
 */
#include "dornlet/group.hpp"

#include "dornlet/array/short_names.hpp"
#include "dornlet/table/legacy.hpp"

#include <fmt/format.h>

#include <new>

namespace dornlet {
namespace {

FileResult<Array> top_slot(const Array& top, std::uint64_t slot, const char* what) {
    DORNLET_TRY(auto array, top.get_array(slot));
    if (!array) return invalid(fmt::format("top array holds no {} in slot {}", what, slot));
    return std::move(*array);
}

RealmReaderError table_not_found(std::uint64_t n) {
    return RealmReaderError(RealmReaderError::Kind::TableNotFound, fmt::format("<table {}>", n));
}

} // namespace

FileResult<Group> Group::build(const Array& top, const SharedRealm& realm) {
    // One budget covers the names, the references and the shared table data together.
    Budget budget = Budget::for_file(*realm);
    DORNLET_TRY(auto names_array, top_slot(top, 0, "table names"));
    DORNLET_TRY(auto names, read_short_names(names_array, budget));
    DORNLET_TRY(auto refs, top_slot(top, 1, "table references"));
    const auto& version = realm->header().fmt_ver;
    // Both version numbers must be 24 for the cluster layout; any other pair takes the legacy
    // path, where the references are not read yet.
    if (version[0] != 24 || version[1] != 24) return Group(std::move(names), Legacy{std::move(refs)});

    DORNLET_CHECK(budget.spend(refs.size()));
    std::vector<std::uint64_t> table_refs;
    table_refs.reserve(refs.size());
    for (std::uint64_t i = 0; i < refs.size(); ++i) {
        DORNLET_TRY(auto ref, refs.get(i));
        table_refs.push_back(ref);
    }
    DORNLET_TRY(auto shared, cluster::build_shared_info(realm, table_refs, budget));
    return Group(std::move(names), Modern{std::move(shared)});
}

ReaderResult<Table> Group::get_table(std::uint64_t n) const {
    // Checked against the names for both layouts; numbers start at 0, so 3 names allow 0 to 2.
    if (n >= table_names.size()) return std::unexpected(table_not_found(n));
    try {
        if (const auto* legacy = std::get_if<Legacy>(&storage_)) {
            DORNLET_TRY(auto top, legacy->table_refs.get_array(n));
            if (!top) return std::unexpected(RealmReaderError(RealmFileError::invalid(fmt::format("table {} has no top array", n))));
            DORNLET_TRY(auto table, table::build_legacy(*top, n));
            return table;
        }
        const auto& shared = std::get<Modern>(storage_).shared;
        if (n >= shared->tables.size()) return std::unexpected(table_not_found(n));
        const ClusterTable table{shared, n};
        std::vector<ClusterColumn> columns;
        for (const auto& column : shared->tables[n].spec.columns) {
            const ColKey key = column.col_key;
            // Backlink columns are left out, so a position in `columns` may differ from the one in
            // the spec; each entry carries key.index() as well.
            if (key.backlink()) continue;
            columns.emplace_back(table, key.index(), column.name, key.nullable(), key.indexed());
        }
        return Table(Table::Modern{table, std::move(columns)}, n);
    } catch (const std::bad_alloc&) {
        return std::unexpected(RealmReaderError(RealmFileError::invalid("the file asks for more memory than there is")));
    }
}

namespace realm {

FileResult<Group> into_group(Realm opened) {
    try {
        // The reference is read before `opened` is moved from on the next line.
        DORNLET_TRY(auto top_ref, RealmRef::make(opened.header().current_top_ref()));
        auto shared = std::make_shared<const Realm>(std::move(opened));
        DORNLET_TRY(auto top, Array::from_ref(shared, top_ref));
        return Group::build(top, shared);
    } catch (const std::bad_alloc&) {
        return invalid("the file asks for more memory than there is");
    }
}

} // namespace realm
} // namespace dornlet
