#pragma once
// Writes small client.realm files in the shape osu!lazer gives them: tables of named columns
// whose cells are given as the reader's Values. Links name the target by its position in the
// table list and the row; the writer turns that into keys.

#include "dornlet/tests/realm_builder.hpp"

#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace lumo::testing {

using dornlet::ColumnType;
using dornlet::Value;

struct RealmColumn {
    RealmColumn(std::string name, ColumnType type, std::uint64_t target = 0, bool list = false)
        : name(std::move(name)), type(type), target(target), list(list) {}

    std::string name;
    ColumnType type;
    std::uint64_t target = 0;  // Link and LinkList columns: the target's position in the table list
    bool list = false;         // a list of values of `type`
    std::vector<Value> cells;  // one per row; empty: every cell 0 in a width-0 node
};

struct RealmTable {
    std::string name;
    std::vector<RealmColumn> columns;
    std::uint64_t rows = 0;

    // Appends a row; columns not named get a null (or zero) cell. Returns its row number.
    std::uint64_t add(std::vector<std::pair<std::string, Value>> cells) {
        for (auto& column : columns) column.cells.push_back(Value::none());
        for (auto& [name, value] : cells) {
            for (auto& column : columns) {
                if (column.name == name) column.cells.back() = std::move(value);
            }
        }
        return rows++;
    }
};

namespace writer_detail {

using dornlet::testing::RealmBuilder;
using dornlet::testing::has_refs;

template <class T>
T cell_or(const Value& v, T fallback) {
    const T* p = v.get_if<T>();
    return p ? *p : fallback;
}

inline std::uint64_t strings_node(RealmBuilder& b, const std::vector<Value>& cells) {
    std::vector<std::optional<std::string>> values;
    for (const auto& cell : cells) {
        const auto* s = cell.get_if<std::string>();
        values.push_back(s ? std::optional<std::string>(*s + '\0') : std::nullopt);
    }
    return b.long_blobs(values);
}

inline std::uint64_t column_node(RealmBuilder& b, const RealmColumn& column, std::uint64_t rows) {
    if (column.cells.empty()) {
        const bool refs = column.list || column.type == ColumnType::LinkList;
        return b.array(std::vector<std::uint64_t>(rows, 0), refs ? has_refs : 0, 0);
    }
    const auto& cells = column.cells;
    if (column.list) {
        std::vector<std::uint64_t> refs;
        for (const auto& cell : cells) {
            const auto* items = cell.get_if<std::vector<Value>>();
            refs.push_back(items && !items->empty() ? strings_node(b, *items) : 0);
        }
        return b.array(refs, has_refs);
    }
    switch (column.type) {
    case ColumnType::Int: {
        // Nullable: element 0 is the null marker.
        const std::int64_t marker = std::numeric_limits<std::int64_t>::min();
        std::vector<std::int64_t> v{marker};
        for (const auto& c : cells) v.push_back(cell_or<std::int64_t>(c, marker));
        return b.signed_array(v);
    }
    case ColumnType::Bool: {
        std::vector<std::uint64_t> v;
        for (const auto& c : cells) v.push_back(cell_or<bool>(c, false) ? 1 : 0);
        return b.array(v);
    }
    case ColumnType::String: return strings_node(b, cells);
    case ColumnType::Timestamp: {
        const std::int64_t marker = std::numeric_limits<std::int64_t>::min();
        std::vector<std::int64_t> seconds{marker}, nanos;
        for (const auto& c : cells) {
            const auto* ts = c.get_if<dornlet::Timestamp>();
            seconds.push_back(ts ? ts->days * 86400 + ts->second_of_day : marker);
            nanos.push_back(ts ? ts->nanoseconds : 0);
        }
        return b.array({b.signed_array(seconds), b.signed_array(nanos)}, has_refs);
    }
    case ColumnType::Float: {
        std::vector<float> v;
        for (const auto& c : cells) v.push_back(cell_or<float>(c, 0.0f));
        return b.floats(v);
    }
    case ColumnType::Double: {
        std::vector<double> v;
        for (const auto& c : cells) v.push_back(cell_or<double>(c, 0.0));
        return b.doubles(v);
    }
    case ColumnType::Link: {
        std::vector<std::uint64_t> v;
        for (const auto& c : cells) {
            const auto* link = c.get_if<dornlet::Link>();
            v.push_back(link ? link->row_number + 1 : 0);
        }
        return b.array(v);
    }
    case ColumnType::LinkList: {
        std::vector<std::uint64_t> refs;
        for (const auto& c : cells) {
            const auto* links = c.get_if<std::vector<dornlet::Link>>();
            if (!links || links->empty()) {
                refs.push_back(0);
                continue;
            }
            std::vector<std::int64_t> keys;
            for (const auto& l : *links) keys.push_back(static_cast<std::int64_t>(l.row_number));
            refs.push_back(b.signed_array(keys));
        }
        return b.array(refs, has_refs);
    }
    default: break;
    }
    // Uuid: the only other kind the osu!lazer tables need here.
    std::vector<std::optional<std::vector<std::uint8_t>>> v;
    for (const auto& c : cells) {
        const auto* id = c.get_if<std::array<std::uint8_t, 16>>();
        if (id) v.emplace_back(std::vector<std::uint8_t>(id->begin(), id->end()));
        else v.emplace_back(std::nullopt);
    }
    return b.fixed_bytes(v, 16);
}

} // namespace writer_detail

// Uuid columns are declared with this type code (the reader's, above the column types).
inline constexpr auto uuid_type = static_cast<ColumnType>(17);

// The reader takes a table of more rows than the file has bytes for damage; `padding` bytes make
// room for the row counts of width-0 columns.
inline std::vector<std::uint8_t> write_realm(const std::vector<RealmTable>& tables, std::size_t padding = 0) {
    using namespace dornlet::testing;
    RealmBuilder b;
    if (padding > 0) b.bytes_node(std::string(padding, '\0'));
    std::vector<TableDef> defs;
    for (std::size_t t = 0; t < tables.size(); ++t) {
        const auto& table = tables[t];
        TableDef def;
        def.name = table.name;
        def.key = static_cast<std::uint32_t>(t + 1);
        std::vector<std::uint64_t> slots;
        for (const auto& column : table.columns) {
            const bool linky = column.type == ColumnType::Link || column.type == ColumnType::LinkList;
            const auto type = column.type == ColumnType::LinkList ? ColumnType::Link : column.type;
            def.columns.push_back({column.name, static_cast<std::uint64_t>(type),
                                   column.type != ColumnType::Bool &&
                                       column.type != ColumnType::Float && column.type != ColumnType::Double &&
                                       column.type != ColumnType::LinkList,
                                   column.list || column.type == ColumnType::LinkList});
            def.opposite.push_back(linky ? column.target + 1 : 0);
            slots.push_back(writer_detail::column_node(b, column, table.rows));
        }
        def.cluster_root = leaf(b, table.rows, slots);
        defs.push_back(std::move(def));
    }
    return modern_file(b, defs);
}

} // namespace lumo::testing
