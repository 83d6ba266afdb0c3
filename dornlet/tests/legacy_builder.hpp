/*
 * Turns tables of Values into file bytes from the bottom up: every node goes into a shared
 * RealmBuilder, and the ref it returns is put into the parent written after it. The path runs from
 * file through table to a header and a data array, where each column is cut into leaves by split
 * and joined under inner nodes by tree. Indexed columns get a second tree from index, built with
 * the same search_bytes and key functions that lookups use. Sub-tables run through header and data
 * again. Cells are expected to fit their column's type, as most writers take a mismatch for null.
 */
#pragma once
// A test-only writer of legacy (format 9) Realm files over RealmBuilder: group and table top
// arrays, table headers with sub-specs, every column kind in B+trees split at a chosen leaf size
// under compact or general inner nodes, the three string encodings, and search indexes with
// sub-indexes and row lists. Cells are given as the reader's own Values.

#include "dornlet/index.hpp"
#include "dornlet/tests/realm_builder.hpp"
#include "dornlet/value.hpp"

#include <algorithm>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace dornlet::testing {

// The constructor lets tests list columns in braces with only the leading arguments. The
// attributes go into the header as given and also steer the writer: bit 1 adds an index, bit 16
// adds null markers to integers and booleans.
struct LegacyColumn {
    LegacyColumn(std::string name, ColumnType type, std::uint64_t attributes = 0, std::uint64_t target = 0,
                 std::uint64_t origin_column = 0, std::vector<LegacyColumn> sub_columns = {})
        : name(std::move(name)), type(type), attributes(attributes), target(target), origin_column(origin_column),
          sub_columns(std::move(sub_columns)) {}
    std::string name;  // none is written for a back-link column
    ColumnType type = ColumnType::Int;
    std::uint64_t attributes = 0;  // 1 indexed, 16 nullable
    std::uint64_t target = 0;      // Link and LinkList: the target table; BackLink: the origin table
    // Used for BackLink only, where it follows the origin table in the sub-spec.
    std::uint64_t origin_column = 0;
    std::vector<LegacyColumn> sub_columns;  // Table: the sub-table's columns
};

// There must be one cell vector per column, all of the same length. The writer indexes them by
// column and does not compare their sizes.
struct LegacyTable {
    std::string name;
    std::vector<LegacyColumn> columns;
    std::vector<std::vector<Value>> cells;  // cells[column][row]
};

// Small sizes force deep trees out of few cells. leaf_size must be at least 1, and fanout and
// index_keys at least 2 once there is more than one leaf, because a level only shrinks when a node
// takes several children.
struct LegacyOptions {
    // Auto decides for each leaf by its longest text, so one column can mix encodings. The other
    // values force one encoding on all leaves.
    enum class Strings { Auto, Short, Small, Long };
    std::size_t leaf_size = 1000;  // elements per leaf
    std::size_t fanout = 1000;     // children per inner node
    bool general = false;          // inner nodes with an offsets array instead of the compact form
    Strings strings = Strings::Auto;
    std::size_t index_keys = 1000;  // keys per index node before it splits under an inner node
};

class LegacyWriter {
public:
    LegacyWriter(RealmBuilder& b, LegacyOptions options = {}) : b_(b), o_(options) {}

    // A B+tree over leaves given with their element counts.
    std::uint64_t tree(std::vector<std::pair<std::uint64_t, std::uint64_t>> nodes) {
        if (nodes.empty()) throw std::logic_error("a tree needs a leaf");
        // Each pass packs up to fanout nodes under one parent until a single root is left. A lone
        // leaf is returned as it is, without an inner node. With a fanout of 2, five leaves become
        // 3, then 2, then 1 node.
        while (nodes.size() > 1) {
            std::vector<std::pair<std::uint64_t, std::uint64_t>> level;
            for (std::size_t first = 0; first < nodes.size(); first += o_.fanout) {
                const std::size_t end = std::min(nodes.size(), first + o_.fanout);
                std::uint64_t total = 0;
                bool even = true;
                std::vector<std::uint64_t> offsets;
                for (std::size_t k = first; k < end; ++k) {
                    // The compact form stores one child size for all, so each child but the last
                    // must hold as many elements as the first. The last may differ, as its size
                    // follows from the total.
                    if (k + 1 < end && nodes[k].second != nodes[first].second) even = false;
                    total += nodes[k].second;
                    // Running totals without the last child: sizes 3, 3 and 1 give offsets 3 and
                    // 6, and the total 7 goes into the final slot.
                    if (k + 1 < end) offsets.push_back(total);
                }
                std::vector<std::uint64_t> slots;
                // Uneven children fall back to the offsets array even when the compact form was
                // asked for. Leaves from split are all full but the last, so this happens only
                // when tree is called directly with other counts.
                if (o_.general || !even) slots.push_back(b_.array(offsets));
                else slots.push_back(tagged(nodes[first].second));
                for (std::size_t k = first; k < end; ++k) slots.push_back(nodes[k].first);
                slots.push_back(tagged(total));
                level.emplace_back(b_.array(slots, has_refs | inner), total);
            }
            nodes = std::move(level);
        }
        return nodes[0].first;
    }

    // Leaves of `per_leaf(first, n)` over `count` elements (at least one leaf, maybe empty).
    template <class Leaf>
    std::uint64_t split(std::size_t count, Leaf per_leaf) {
        std::vector<std::pair<std::uint64_t, std::uint64_t>> leaves;
        // Seven elements with a leaf size of 3 call per_leaf with (0, 3), (3, 3) and (6, 1). An
        // empty column still calls it once with (0, 0), because tree needs a leaf.
        for (std::size_t first = 0; first < count || leaves.empty(); first += o_.leaf_size) {
            const std::size_t n = std::min(o_.leaf_size, count - first);
            leaves.emplace_back(per_leaf(first, n), n);
            if (count == 0) break;
        }
        return tree(std::move(leaves));
    }

    // A nullable leaf starts with a marker and repeats it for each null cell. The tree still
    // counts n elements although the leaf then has n + 1 slots.
    std::uint64_t int_column(const std::vector<Value>& cells, bool nullable) {
        return split(cells.size(), [&](std::size_t first, std::size_t n) {
            std::vector<std::int64_t> slots;
            std::int64_t marker = 0;
            if (nullable) {
                // The marker must differ from every value in its leaf, so it is one above the
                // largest, and at least 0. The cells 4, null and -2 give the marker 5 and the
                // slots 5, 4, 5, -2.
                for (std::size_t r = first; r < first + n; ++r) {
                    if (auto* v = cells[r].get_if<std::int64_t>()) marker = std::max(marker, *v + 1);
                }
                slots.push_back(marker);
            }
            // Without nullable the marker stays 0, so a null cell in such a column is written as a
            // plain 0.
            for (std::size_t r = first; r < first + n; ++r) {
                const auto* v = cells[r].get_if<std::int64_t>();
                slots.push_back(v ? *v : marker);
            }
            return b_.signed_array(slots);
        });
    }

    // Booleans use 0 and 1, which leaves 2 free as a fixed null marker. A nullable leaf of true
    // and null is written as 2, 1, 2.
    std::uint64_t bool_column(const std::vector<Value>& cells, bool nullable) {
        return split(cells.size(), [&](std::size_t first, std::size_t n) {
            std::vector<std::uint64_t> slots;
            if (nullable) slots.push_back(2);
            for (std::size_t r = first; r < first + n; ++r) {
                const auto* v = cells[r].get_if<bool>();
                slots.push_back(v ? std::uint64_t(*v) : 2);
            }
            return b_.array(slots);
        });
    }

    // Each cell must hold a float, since there is no null form here and the pointer is used
    // unchecked.
    std::uint64_t float_column(const std::vector<Value>& cells) {
        return split(cells.size(), [&](std::size_t first, std::size_t n) {
            std::vector<float> v;
            for (std::size_t r = first; r < first + n; ++r) v.push_back(*cells[r].get_if<float>());
            return b_.floats(v);
        });
    }

    // As with floats, each cell must hold a double.
    std::uint64_t double_column(const std::vector<Value>& cells) {
        return split(cells.size(), [&](std::size_t first, std::size_t n) {
            std::vector<double> v;
            for (std::size_t r = first; r < first + n; ++r) v.push_back(*cells[r].get_if<double>());
            return b_.doubles(v);
        });
    }

    std::uint64_t string_column(const std::vector<Value>& cells) {
        return split(cells.size(), [&](std::size_t first, std::size_t n) {
            std::vector<std::optional<std::string>> texts;
            std::size_t longest = 0;
            for (std::size_t r = first; r < first + n; ++r) {
                const auto* s = cells[r].get_if<std::string>();
                texts.push_back(s ? std::optional<std::string>(*s) : std::nullopt);
                if (s) longest = std::max(longest, s->size());
            }
            auto encoding = o_.strings;
            if (encoding == LegacyOptions::Strings::Auto) {
                // Lengths are taken before the zero byte is added: 15 bytes still fit Short, 16 go
                // to Small and 64 to Long.
                encoding = longest < 16 ? LegacyOptions::Strings::Short
                           : longest < 64 ? LegacyOptions::Strings::Small
                                          : LegacyOptions::Strings::Long;
            }
            if (encoding == LegacyOptions::Strings::Short) return b_.short_strings(texts);
            // Blobs of strings end in a zero byte.
            for (auto& t : texts) {
                // Null texts stay without a value. An empty text becomes one zero byte, which
                // keeps it apart from null.
                if (t) t->push_back('\0');
            }
            return encoding == LegacyOptions::Strings::Small ? b_.small_blobs(texts) : b_.long_blobs(texts);
        });
    }

    std::uint64_t timestamp_column(const std::vector<Value>& cells) {
        std::vector<Value> seconds, nanos;
        for (const auto& c : cells) {
            const auto* t = c.get_if<Timestamp>();
            // The seconds column is always nullable and carries the null of the cell. The
            // nanoseconds of a null cell are only a filler 0, so that both columns keep the same
            // number of rows.
            seconds.push_back(t ? Value::integer(t->days * 86400 + t->second_of_day) : Value::none());
            nanos.push_back(Value::integer(t ? t->nanoseconds : 0));
        }
        return b_.array({int_column(seconds, true), int_column(nanos, false)}, has_refs);
    }

    std::uint64_t link_column(const std::vector<Value>& cells) {
        return split(cells.size(), [&](std::size_t first, std::size_t n) {
            std::vector<std::uint64_t> slots;
            for (std::size_t r = first; r < first + n; ++r) {
                const auto* l = cells[r].get_if<Link>();
                // Row numbers are shifted by one so that 0 can mean no link: row 0 is stored as 1.
                slots.push_back(l ? l->row_number + 1 : 0);
            }
            return b_.array(slots);
        });
    }

    std::uint64_t link_list_column(const std::vector<Value>& cells) {
        return split(cells.size(), [&](std::size_t first, std::size_t n) {
            std::vector<std::uint64_t> slots;
            for (std::size_t r = first; r < first + n; ++r) {
                const auto* links = cells[r].get_if<std::vector<Link>>();
                // A null cell and an empty list are both written as 0, so they cannot be told
                // apart when read back.
                if (!links || links->empty()) {
                    slots.push_back(0);
                    continue;
                }
                std::vector<std::uint64_t> rows;
                for (const auto& l : *links) rows.push_back(l.row_number);
                slots.push_back(b_.array(rows));
            }
            return b_.array(slots, has_refs);
        });
    }

    std::uint64_t backlink_column(const std::vector<Value>& cells) {
        return split(cells.size(), [&](std::size_t first, std::size_t n) {
            std::vector<std::uint64_t> slots;
            for (std::size_t r = first; r < first + n; ++r) {
                const auto* b = cells[r].get_if<Backlink>();
                // One origin row is stored tagged in the slot itself, which saves an array. Other
                // counts get an array of plain row numbers, and a cell without a Backlink gets 0.
                if (!b) slots.push_back(0);
                else if (b->row_numbers.size() == 1) slots.push_back(tagged(b->row_numbers[0]));
                else slots.push_back(b_.array(b->row_numbers));
            }
            return b_.array(slots, has_refs);
        });
    }

    std::uint64_t subtable_column(const LegacyColumn& def, const std::vector<Value>& cells) {
        return split(cells.size(), [&](std::size_t first, std::size_t n) {
            std::vector<std::uint64_t> slots;
            for (std::size_t r = first; r < first + n; ++r) {
                const auto* t = cells[r].get_if<SubTable>();
                // Each cell holds a data array of its own, while the column definitions stand once
                // in the parent's header. A null cell, or a sub-table whose rows are not set, is
                // written as 0.
                slots.push_back(t && t->rows ? data(def.sub_columns, columns_of(def.sub_columns, *t->rows)) : 0);
            }
            return b_.array(slots, has_refs);
        });
    }

    // The cells of sub-table rows, column by column, found by the columns' names.
    static std::vector<std::vector<Value>> columns_of(const std::vector<LegacyColumn>& columns, const std::vector<Row>& rows) {
        std::vector<std::vector<Value>> out(columns.size());
        for (std::size_t c = 0; c < columns.size(); ++c) {
            for (const auto& row : rows) {
                // A name that the row does not have becomes a null cell, so every column ends up
                // with one cell per row.
                const Value* v = row.value(columns[c].name);
                out[c].push_back(v ? *v : Value::none());
            }
        }
        return out;
    }

    std::uint64_t column(const LegacyColumn& def, const std::vector<Value>& cells) {
        // Only integers and booleans need the flag. Strings and timestamps write their nulls
        // whether it is set or not.
        const bool nullable = def.attributes & 16;
        switch (def.type) {
        case ColumnType::Int: return int_column(cells, nullable);
        case ColumnType::Bool: return bool_column(cells, nullable);
        case ColumnType::String: return string_column(cells);
        case ColumnType::Timestamp: return timestamp_column(cells);
        case ColumnType::Float: return float_column(cells);
        case ColumnType::Double: return double_column(cells);
        case ColumnType::Link: return link_column(cells);
        case ColumnType::LinkList: return link_list_column(cells);
        case ColumnType::BackLink: return backlink_column(cells);
        case ColumnType::Table: return subtable_column(def, cells);
        default: return int_column(cells, false);  // refused types: any node will do
        }
    }

    // A search index over the cells' byte forms; null cells are not indexed.
    std::uint64_t index(const std::vector<Value>& cells) {
        std::vector<std::pair<std::vector<std::uint8_t>, std::uint64_t>> entries;
        for (std::size_t r = 0; r < cells.size(); ++r) {
            // Skipped cells still advance r, so the entries carry true row numbers. Before "::"
            // only namespaces and types are looked up, so index:: reaches the namespace although
            // this method has the same name.
            if (auto bytes = index::search_bytes(cells[r])) entries.emplace_back(std::move(*bytes), r);
        }
        return index_node(entries, 0, false);
    }

    std::uint64_t header(const std::vector<LegacyColumn>& columns, bool with_sub_spec = true) {
        std::vector<std::uint64_t> types, attributes, sub_spec;
        std::vector<std::optional<std::string>> names;
        for (const auto& c : columns) {
            types.push_back(static_cast<std::uint64_t>(c.type));
            attributes.push_back(c.attributes);
            // The names array is shorter than the types array when there are back-links, so a
            // name's position is the count of columns before it that are not back-links.
            if (c.type != ColumnType::BackLink) names.push_back(c.name);
            // The sub-spec holds entries only for the types that need them: one for Table, Link
            // and LinkList, two for BackLink. An Int, a Link and a BackLink column make three
            // entries in all, so its positions do not match column numbers.
            switch (c.type) {
            case ColumnType::Table: sub_spec.push_back(header(c.sub_columns)); break;
            case ColumnType::Link:
            case ColumnType::LinkList: sub_spec.push_back(tagged(c.target)); break;
            case ColumnType::BackLink:
                sub_spec.push_back(tagged(c.target));
                sub_spec.push_back(tagged(c.origin_column));
                break;
            default: break;
            }
        }
        std::vector<std::uint64_t> slots = {b_.array(types), b_.short_strings(names), b_.array(attributes)};
        // Two different forms can be written: a slot of 0 when no column needs a sub-spec, or no
        // fourth slot at all when with_sub_spec is false. Nested headers always have the slot.
        if (with_sub_spec) slots.push_back(sub_spec.empty() ? 0 : b_.array(sub_spec, has_refs));
        return b_.array(slots, has_refs);
    }

    std::uint64_t data(const std::vector<LegacyColumn>& columns, const std::vector<std::vector<Value>>& cells) {
        std::vector<std::uint64_t> slots;
        for (std::size_t c = 0; c < columns.size(); ++c) {
            slots.push_back(column(columns[c], cells[c]));
            // The index takes the slot right after its column and shifts the later ones. An
            // indexed String followed by an Int gives three slots: data, index, data.
            if (columns[c].attributes & 1) slots.push_back(index(cells[c]));
        }
        return b_.array(slots, has_refs);
    }

    std::uint64_t table(const LegacyTable& t) {
        const auto h = header(t.columns);
        return b_.array({h, data(t.columns, t.cells)}, has_refs);
    }

    // Names and refs go in parallel. The position of a table in this list is the number that link
    // targets and back-link origins refer to.
    std::vector<std::uint8_t> file(const std::vector<LegacyTable>& tables) {
        std::vector<std::optional<std::string>> names;
        std::vector<std::uint64_t> refs;
        for (const auto& t : tables) {
            names.push_back(t.name);
            refs.push_back(table(t));
        }
        return finish(names, refs);
    }

    // Separate from file so that a caller can pass names and table refs that it made itself. The
    // third slot of the top array is a tagged 0.
    std::vector<std::uint8_t> finish(const std::vector<std::optional<std::string>>& names, const std::vector<std::uint64_t>& refs) {
        const auto top = b_.array({b_.short_strings(names), b_.array(refs, has_refs), tagged(0)}, has_refs);
        return b_.finish(top, 9);
    }

private:
    using Entries = std::vector<std::pair<std::vector<std::uint8_t>, std::uint64_t>>;

    // Keys at `offset` group the entries; a key whose entries hold one value names its rows, a
    // key shared by different values leads to a sub-index keyed by the next four bytes.
    std::uint64_t index_node(const Entries& entries, std::uint64_t offset, bool sub) {
        // The map yields the keys in ascending unsigned order, which the lower bound search
        // depends on.
        std::map<std::uint32_t, Entries> groups;
        for (const auto& e : entries) groups[index::key(e.first, offset)].push_back(e);
        std::vector<std::pair<std::uint32_t, std::uint64_t>> keyed;
        for (const auto& [key, group] : groups) {
            // Whole byte forms are compared, not just the four bytes of the key. "abcd" and
            // "abcde" share 0x61626364 and get a sub-index at offset 4, while two rows of "abcd"
            // stay together in one row list.
            const bool one_value = std::all_of(group.begin(), group.end(), [&](const auto& e) { return e.first == group[0].first; });
            if (!one_value) {
                keyed.emplace_back(key, index_node(group, offset + 4, true));
                continue;
            }
            std::vector<std::uint64_t> rows;
            for (const auto& e : group) rows.push_back(e.second);
            // Lookups return the first row of a list, so the smallest row has to come first.
            std::sort(rows.begin(), rows.end());
            // A single row is stored as an odd number, row 3 as 7, which cannot be mistaken for a
            // ref because refs are multiples of 8.
            keyed.emplace_back(key, rows.size() == 1 ? rows[0] * 2 + 1 : b_.array(rows));
        }
        // All nodes of a sub-index carry the context flag, including the inner nodes it gets when
        // it splits.
        const std::uint8_t flags = has_refs | (sub ? context : 0);
        std::vector<std::pair<std::uint32_t, std::uint64_t>> nodes;
        for (std::size_t first = 0; first < keyed.size() || nodes.empty(); first += o_.index_keys) {
            const std::size_t end = std::min(keyed.size(), first + o_.index_keys);
            // A node is known to its parent by its last key, the largest one. With index_keys 2,
            // the keys k1, k2, k3 make two leaves known as k2 and k3. An index without entries is
            // one leaf with an empty key array.
            nodes.emplace_back(end > first ? keyed[end - 1].first : 0, index_leaf(keyed, first, end, flags));
            if (keyed.empty()) break;
        }
        while (nodes.size() > 1) {
            std::vector<std::pair<std::uint32_t, std::uint64_t>> level;
            for (std::size_t first = 0; first < nodes.size(); first += o_.index_keys) {
                const std::size_t end = std::min(nodes.size(), first + o_.index_keys);
                level.emplace_back(nodes[end - 1].first, index_leaf(nodes, first, end, std::uint8_t(flags | inner)));
            }
            nodes = std::move(level);
        }
        return nodes[0].second;
    }

    // Serves leaves and inner nodes alike, as both pair a key with a slot. Only the flags and the
    // meaning of the slots differ.
    std::uint64_t index_leaf(const std::vector<std::pair<std::uint32_t, std::uint64_t>>& keyed, std::size_t first,
                             std::size_t end, std::uint8_t flags) {
        std::vector<std::uint64_t> keys, slots;
        for (std::size_t k = first; k < end; ++k) {
            keys.push_back(keyed[k].first);
            slots.push_back(keyed[k].second);
        }
        // The key array goes in front, so the slot of key k is at k + 1. Its width is fixed at 32
        // bits because small keys would otherwise allow a narrower array, which lookups refuse.
        slots.insert(slots.begin(), b_.array(keys, 0, 32));
        return b_.array(slots, flags);
    }

    // Held by reference: the builder must outlive the writer, and the caller can add nodes of its
    // own between calls.
    RealmBuilder& b_;
    LegacyOptions o_;
};

} // namespace dornlet::testing
