/*
 * Loads what each table's top array says about it and answers which row an object key stands for.
 * build_shared_info goes over the tables twice: the first pass reads them and records their table
 * keys, the second turns the keys of link targets into table numbers. The row maps are built
 * later, on demand, and kept in once cells, so readers holding a const group can fill them.
 * resolve_link_target combines both parts, going from a column to its target table and from an
 * object key to a row there.
 */
#include "dornlet/cluster/table.hpp"

#include "dornlet/array/array.hpp"

#include <fmt/format.h>

namespace dornlet {
namespace {

// Only the first 2^16 positions can ever be asked for: a column index has 16 bits.
constexpr std::uint64_t column_index_limit = 1 << 16;

FileResult<TableSharedInfo> read_table(const SharedRealm& realm, std::uint64_t number, std::uint64_t ref_value,
                                       Budget& budget) {
    DORNLET_TRY(auto ref, RealmRef::make(ref_value));
    DORNLET_TRY(auto top, Array::from_ref(realm, ref));
    DORNLET_TRY(auto spec_ref, top.get_ref(0));
    if (!spec_ref) return invalid(fmt::format("table {} has no spec", number));
    DORNLET_TRY(auto root, top.get_ref(2));
    if (!root) return invalid(fmt::format("table {} has no cluster tree", number));
    DORNLET_TRY(auto key, top.get_ref_or_tagged_value(3));
    TableSharedInfo info;
    info.table_number = number;
    // A slot 3 that is empty or holds a ref counts as table key 0. The cut to 32 bits matches the
    // one in read_link_targets, so that both sides of the lookup compare alike.
    info.table_key = key && !key->is_ref() ? static_cast<std::uint32_t>(key->value) : 0;
    info.top_ref = ref;
    info.cluster_root = *root;
    DORNLET_TRY(info.spec, spec::parse(realm, *spec_ref, budget));
    for (std::size_t c = 0; c < info.spec.columns.size(); ++c) {
        // try_emplace keeps the first position when two columns carry the same index.
        info.first_column_of_slot.try_emplace(info.spec.columns[c].col_key.index(), c);
    }
    return info;
}

// Element c of the array in slot 7 is the key of the table that column index c points to. This
// needs the finished table_keys map, because a column may point to a table with a higher number.
FileResult<void> read_link_targets(const SharedRealm& realm, TableSharedInfo& table,
                                   const std::unordered_map<std::uint32_t, std::uint64_t>& table_keys, Budget& budget) {
    DORNLET_TRY(auto top, Array::from_ref(realm, table.top_ref));
    DORNLET_TRY(auto opposite, top.get_array(7));
    // A table without this array gets no link targets, and resolving a link from it then reports
    // an error.
    if (!opposite) return {};
    const std::uint64_t n = std::min(opposite->size(), column_index_limit);
    DORNLET_CHECK(budget.spend(n));
    for (std::uint64_t c = 0; c < n; ++c) {
        DORNLET_TRY(auto key, opposite->get(c));
        auto hit = table_keys.find(static_cast<std::uint32_t>(key));
        // A key that belongs to no table is passed over here and fails only when a link of that
        // column is resolved.
        if (hit != table_keys.end()) table.link_targets[c] = hit->second;
    }
    return {};
}

} // namespace

std::string TableSharedInfo::debug() const {
    std::vector<std::string> targets;
    for (const auto& [c, t] : link_targets) targets.push_back(fmt::format("{}: {}", c, t));
    return fmt::format("TableSharedInfo {{ table_number: {}, table_key: {}, top_ref: {}, cluster_root: {}, spec: {}, "
                       "link_targets: {{{}}} }}",
                       table_number, table_key, top_ref.text(), cluster_root.text(), spec.debug(), fmt::join(targets, ", "));
}

std::string GroupSharedInfo::debug() const {
    std::vector<std::string> parts;
    for (const auto& t : tables) parts.push_back(t.debug());
    return fmt::format("GroupSharedInfo {{ realm: {}, tables: [{}] }}", realm->debug(), fmt::join(parts, ", "));
}

namespace {

// The object keys in row order, read once per table.
FileResult<std::shared_ptr<const std::vector<std::uint64_t>>> keys_in_row_order(const TableSharedInfo& info,
                                                                                 const SharedRealm& realm) {
    const auto& row_keys = info.row_keys;
    auto keys = row_keys.get();
    if (!keys) {
        DORNLET_TRY(auto leaves, cluster::collect_leaves(info, realm));
        auto list = std::make_shared<std::vector<std::uint64_t>>();
        // The reservation is bounded, since collect_leaves refuses a table with more rows than the
        // file has bytes.
        list->reserve(leaves->total_rows);
        for (const auto& leaf : leaves->leaves) {
            if (leaf.compact) {
                // A compact leaf at offset 512 with 3 rows stands for the keys 512, 513 and 514.
                for (std::uint64_t i = 0; i < leaf.rows; ++i) list->push_back(leaf.offset + i);
                continue;
            }
            DORNLET_TRY(auto node, Array::from_ref(realm, leaf.ref_));
            DORNLET_TRY(auto slot, node.get_ref(0));
            if (!slot) return invalid(fmt::format("cluster leaf at {} has no key array", leaf.ref_.text()));
            DORNLET_TRY(auto key_array, Array::from_ref(realm, *slot));
            for (std::uint64_t i = 0; i < key_array.size(); ++i) {
                DORNLET_TRY(auto k, key_array.get(i));
                // Stored keys are relative to their leaf, so the leaf's offset turns them into
                // object keys.
                list->push_back(leaf.offset + k);
            }
        }
        // Filled only from a complete list: an error above returns early and leaves the cell empty
        // for the next call.
        keys = row_keys.set(std::move(list));
    }
    return keys;
}

} // namespace

FileResult<std::shared_ptr<const std::unordered_map<std::uint64_t, std::uint64_t>>> TableSharedInfo::key_rows(
    const SharedRealm& realm) const {
    if (auto cached = key_rows_cache.get()) return cached;
    DORNLET_TRY(auto keys, keys_in_row_order(*this, realm));
    auto map = std::make_shared<std::unordered_map<std::uint64_t, std::uint64_t>>();
    map->reserve(keys->size());
    // If a key occurs twice, the later row replaces the earlier one.
    for (std::uint64_t row = 0; row < keys->size(); ++row) (*map)[(*keys)[row]] = row;
    return key_rows_cache.set(std::move(map));
}

FileResult<std::shared_ptr<const KeyIndex>> TableSharedInfo::key_index(const SharedRealm& realm) const {
    if (auto cached = key_index_cache.get()) return cached;
    DORNLET_TRY(auto keys, keys_in_row_order(*this, realm));
    auto index = std::make_shared<KeyIndex>();
    index->rows = keys->size();
    if (!keys->empty()) index->first_key = keys->front();
    // Looks for the first key that breaks the run. Keys 10, 11, 12 need no map: row_of(11) is 11 -
    // 10 = 1, and row_of(9) wraps to a huge number that fails the test against 3 rows. Keys 10,
    // 11, 13 break at row 2, where 12 was due, and the full map is attached. An empty table keeps
    // 0 rows, so no key is found in it.
    for (std::uint64_t row = 0; row < keys->size(); ++row) {
        if ((*keys)[row] != index->first_key + row) {
            DORNLET_TRY(index->map, key_rows(realm));
            break;
        }
    }
    return key_index_cache.set(std::move(index));
}

namespace cluster {

// The position of a ref in table_refs becomes the table number, so the order of the list matters
// to whoever uses those numbers.
FileResult<SharedGroupInfo> build_shared_info(SharedRealm realm, const std::vector<std::uint64_t>& table_refs, Budget& budget) {
    auto group = std::make_shared<GroupSharedInfo>();
    group->tables.reserve(table_refs.size());
    for (std::uint64_t n = 0; n < table_refs.size(); ++n) {
        DORNLET_TRY(auto info, read_table(realm, n, table_refs[n], budget));
        // Of two tables with the same key, the later one is kept as the link target.
        group->table_keys[info.table_key] = n;
        group->tables.push_back(std::move(info));
    }
    for (auto& table : group->tables) DORNLET_CHECK(read_link_targets(realm, table, group->table_keys, budget));
    // Moved only now because both passes still read through realm.
    group->realm = std::move(realm);
    return SharedGroupInfo(std::move(group));
}

FileResult<std::optional<std::pair<std::uint64_t, std::uint64_t>>> resolve_link_target(
    const ClusterTable& origin, std::uint64_t table_number, const SpecColumn& column, std::uint64_t key) {
    // table_number must be below the number of tables. A column without a target is an error,
    // while a key the target table does not hold gives an empty result.
    const auto& targets = origin.shared->tables[table_number].link_targets;
    auto target = targets.find(column.col_key.index());
    if (target == targets.end()) {
        return invalid(fmt::format("no link target found for column key {} in table {}", column.col_key.index(), table_number));
    }
    DORNLET_TRY(auto index, origin.shared->tables[target->second].key_index(origin.shared->realm));
    const auto row = index->row_of(key);
    if (!row) return std::optional<std::pair<std::uint64_t, std::uint64_t>>{};
    return std::optional<std::pair<std::uint64_t, std::uint64_t>>{std::pair{target->second, *row}};
}

} // namespace cluster
} // namespace dornlet
