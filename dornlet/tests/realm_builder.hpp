#pragma once
// A test-only writer of Realm files: nodes appended one after another (each 8-aligned), a
// header written last. Enough of the layouts to build every cell type and tree shape.

#include "dornlet/group.hpp"
#include "dornlet/realm.hpp"

#include <cstdint>
#include <ostream>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace dornlet {
// Readable test failures.
inline void PrintTo(const Value& value, std::ostream* os) { *os << value.debug(); }
} // namespace dornlet

namespace dornlet::testing {

constexpr std::uint8_t has_refs = 0x40, context = 0x20, inner = 0x80;
inline std::uint64_t tagged(std::uint64_t v) { return v << 1 | 1; }

inline unsigned code_for_width(unsigned width) {
    unsigned code = 0;
    while (((1u << code) >> 1) != width) ++code;
    return code;
}

class RealmBuilder {
public:
    RealmBuilder() : bytes_(24, 0) {}

    // A raw node: header flags (width code in the low bits) and size, then the payload.
    std::uint64_t node(std::uint8_t flags, std::uint32_t size, std::span<const std::uint8_t> payload) {
        const std::uint64_t ref = bytes_.size();
        const std::uint8_t header[8] = {'A', 'A', 'A', 'A', flags, std::uint8_t(size >> 16), std::uint8_t(size >> 8), std::uint8_t(size)};
        bytes_.insert(bytes_.end(), header, header + 8);
        bytes_.insert(bytes_.end(), payload.begin(), payload.end());
        while (bytes_.size() % 8) bytes_.push_back(0);
        return ref;
    }

    // An integer array at the given width (bits); -1 picks the narrowest that holds every value.
    std::uint64_t array(const std::vector<std::uint64_t>& values, std::uint8_t flags = 0, int width = -1) {
        unsigned w = width >= 0 ? unsigned(width) : 0;
        if (width < 0) {
            for (auto v : values) while (w < 64 && (w == 0 ? v != 0 : (v >> w) != 0)) w = w == 0 ? 1 : w * 2;
        }
        std::vector<std::uint8_t> payload((values.size() * w + 7) / 8, 0);
        for (std::size_t i = 0; i < values.size() && w > 0; ++i) {
            if (w < 8) {
                payload[i * w / 8] |= std::uint8_t((values[i] & ((1u << w) - 1)) << (i * w % 8));
            } else {
                for (unsigned b = 0; b < w / 8; ++b) payload[i * w / 8 + b] = std::uint8_t(values[i] >> (8 * b));
            }
        }
        return node(std::uint8_t(flags | code_for_width(w)), std::uint32_t(values.size()), payload);
    }

    // Two's complement elements at a width of at least 8 bits.
    std::uint64_t signed_array(const std::vector<std::int64_t>& values, int width = -1) {
        unsigned w = width > 0 ? unsigned(width) : 8;
        if (width <= 0) {
            for (auto v : values) {
                while (w < 64 && (v < -(std::int64_t{1} << (w - 1)) || v >= (std::int64_t{1} << (w - 1)))) w *= 2;
            }
        }
        std::vector<std::uint64_t> raw(values.begin(), values.end());
        if (w < 64) for (auto& r : raw) r &= (std::uint64_t{1} << w) - 1;
        return array(raw, 0, int(w));
    }

    // Short strings in slots of `width` bytes (narrowest power of two by default).
    std::uint64_t short_strings(const std::vector<std::optional<std::string>>& values, int width = -1) {
        unsigned w = width >= 0 ? unsigned(width) : 0;
        if (width < 0) {
            std::size_t longest = 0;
            bool any = false;
            for (auto& v : values) { any = true; if (v) longest = std::max(longest, v->size()); }
            if (any) { w = 1; while (w < longest + 1) w *= 2; }
        }
        std::vector<std::uint8_t> payload(values.size() * w, 0);
        for (std::size_t i = 0; i < values.size() && w > 0; ++i) {
            std::uint8_t* slot = payload.data() + i * w;
            if (!values[i]) { slot[w - 1] = std::uint8_t(w); continue; }
            std::memcpy(slot, values[i]->data(), values[i]->size());
            slot[w - 1] = std::uint8_t(w - 1 - values[i]->size());
        }
        return node(std::uint8_t(0x08 | code_for_width(w)), std::uint32_t(values.size()), payload);
    }

    // A byte node (size counts bytes).
    std::uint64_t bytes_node(std::span<const std::uint8_t> data, std::uint8_t flags = 0) {
        return node(std::uint8_t(0x10 | flags), std::uint32_t(data.size()), data);
    }
    std::uint64_t bytes_node(const std::string& data, std::uint8_t flags = 0) {
        return bytes_node(std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()), flags);
    }

    // Small blobs: ends array, the blobs back to back, optional null flags.
    std::uint64_t small_blobs(const std::vector<std::optional<std::string>>& blobs, bool with_nulls = true) {
        std::vector<std::uint64_t> ends, nulls;
        std::string data;
        for (auto& b : blobs) {
            if (b) data += *b;
            ends.push_back(data.size());
            nulls.push_back(b ? 0 : 1);
        }
        std::vector<std::uint64_t> top = {array(ends), bytes_node(data)};
        if (with_nulls) top.push_back(array(nulls));
        return array(top, has_refs);
    }

    // Large blobs: one node per value.
    std::uint64_t long_blobs(const std::vector<std::optional<std::string>>& blobs) {
        std::vector<std::uint64_t> refs;
        for (auto& b : blobs) refs.push_back(b ? bytes_node(*b) : 0);
        return array(refs, has_refs | context);
    }

    std::uint64_t floats(const std::vector<float>& values) {
        std::vector<std::uint8_t> payload(values.size() * 4);
        if (!values.empty()) std::memcpy(payload.data(), values.data(), payload.size());
        return node(0x08 | 3, std::uint32_t(values.size()), payload);  // 4 bytes an element
    }
    std::uint64_t doubles(const std::vector<double>& values) {
        std::vector<std::uint8_t> payload(values.size() * 8);
        if (!values.empty()) std::memcpy(payload.data(), values.data(), payload.size());
        return node(0x08 | 4, std::uint32_t(values.size()), payload);
    }

    // Fixed-bytes leaf of n-byte elements (ObjectId 12, Uuid 16); none marks a null element.
    std::uint64_t fixed_bytes(const std::vector<std::optional<std::vector<std::uint8_t>>>& values, std::size_t n) {
        std::vector<std::uint8_t> payload;
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (i % 8 == 0) payload.push_back(0);
            const std::size_t block = (i / 8) * (8 * n + 1);
            if (!values[i]) {
                payload[block] |= std::uint8_t(1u << (i % 8));
                payload.insert(payload.end(), n, 0);
            } else {
                payload.insert(payload.end(), values[i]->begin(), values[i]->end());
            }
        }
        return node(0x10 | 1, std::uint32_t(payload.size()), payload);
    }

    std::vector<std::uint8_t> finish(std::uint64_t top_ref, std::uint8_t version = 24, std::uint8_t flags = 0) {
        std::vector<std::uint8_t> out = bytes_;
        for (int i = 0; i < 8; ++i) out[i] = std::uint8_t(top_ref >> (8 * i));
        out[16] = 'T';
        out[17] = '-';
        out[18] = 'D';
        out[19] = 'B';
        out[20] = out[21] = version;
        out[23] = flags;
        return out;
    }

    std::uint64_t size() const { return bytes_.size(); }

private:
    std::vector<std::uint8_t> bytes_;
};

inline SharedRealm shared(std::vector<std::uint8_t> bytes) {
    auto opened = realm::open_bytes(std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)));
    if (!opened) throw std::runtime_error(opened.error().display());
    return std::make_shared<const Realm>(std::move(*opened));
}

// A modern column: name, type code and key bits.
struct ColumnDef {
    std::optional<std::string> name;
    std::uint64_t type;
    bool nullable = false;
    bool list = false;
    std::uint64_t key(std::size_t index) const {
        // Bit 30 stands for the tag real keys carry above the interpreted bits.
        return index | type << 16 | std::uint64_t(nullable) << 26 | std::uint64_t(list) << 27 | std::uint64_t{1} << 30;
    }
};

// A modern table: its columns, its cluster root, its key and the table keys its columns link to.
struct TableDef {
    std::string name;
    std::vector<ColumnDef> columns;
    std::uint64_t cluster_root = 0;
    std::uint32_t key = 0;
    std::vector<std::uint64_t> opposite;  // one table key per column; empty: no slot 7 array
};

inline std::uint64_t spec(RealmBuilder& b, const std::vector<ColumnDef>& columns) {
    std::vector<std::uint64_t> types, attrs, keys;
    std::vector<std::optional<std::string>> names;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        types.push_back(columns[i].type);
        names.push_back(columns[i].name);
        attrs.push_back(std::uint64_t(columns[i].nullable) << 4);
        keys.push_back(columns[i].key(i));
    }
    return b.array({b.array(types), b.short_strings(names), b.array(attrs), tagged(0), tagged(0), b.array(keys)}, has_refs);
}

// A compact leaf: slot 0 the row count, then one column node per column (0: absent).
inline std::uint64_t leaf(RealmBuilder& b, std::uint64_t rows, const std::vector<std::uint64_t>& columns) {
    std::vector<std::uint64_t> slots = {tagged(rows)};
    slots.insert(slots.end(), columns.begin(), columns.end());
    return b.array(slots, has_refs);
}

inline std::vector<std::uint8_t> modern_file(RealmBuilder& b, const std::vector<TableDef>& tables) {
    std::vector<std::optional<std::string>> names;
    std::vector<std::uint64_t> refs;
    for (const auto& t : tables) {
        names.push_back(t.name);
        const std::uint64_t opposite = t.opposite.empty() ? 0 : b.array(t.opposite);
        refs.push_back(b.array({spec(b, t.columns), tagged(0), t.cluster_root, tagged(t.key), 0, 0, 0, opposite}, has_refs));
    }
    const std::uint64_t top = b.array({b.short_strings(names), b.array(refs, has_refs), tagged(0)}, has_refs);
    return b.finish(top);
}

inline Group group_of(std::vector<std::uint8_t> bytes) {
    auto opened = realm::open_bytes(std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)));
    if (!opened) throw std::runtime_error(opened.error().display());
    auto group = realm::into_group(std::move(*opened));
    if (!group) throw std::runtime_error(group.error().display());
    return std::move(*group);
}

} // namespace dornlet::testing
