/*
 * Finds a row for a value by walking a search index. The value is first turned into bytes, which
 * are consumed four at a time as 32-bit keys. At each node a binary search picks an entry, which
 * leads to a child of an inner node, a row number stored in place, a list of rows, or a sub-index
 * for the next four bytes. No match is an empty optional, while unsupported values, malformed
 * nodes and excessive depth are errors.
 */
#include "dornlet/index.hpp"

#include "platform/sys/log.hpp"

#include <fmt/format.h>

#include <new>

namespace dornlet {
namespace {

constexpr std::string_view index_log_target = "dornlet::index";
// The same bound as any B+tree walk: a well-formed index is a few levels deep, a damaged one
// may lead back to itself.
constexpr int max_index_depth = 64;

std::string bytes_text(const std::vector<std::uint8_t>& bytes) { return fmt::format("[{}]", fmt::join(bytes, ", ")); }

// Appends the low `n` bytes of `v`, least significant first: 258 with n = 2 gives 2, 1.
void put_le(std::vector<std::uint8_t>& out, std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
}

// The first position whose key is not below `key`, read from the key array's payload as 4-byte
// little-endian entries.
FileResult<std::uint64_t> lower_bound(const Array& keys, std::uint32_t key) {
    const std::uint64_t count = keys.size();
    const ByteSpan payload = keys.node().payload_bytes();
    // Guards the raw reads below: 3 keys need 12 payload bytes.
    if (payload.size() / 4 < count) {
        return invalid(fmt::format("index key array at {} holds fewer than {} keys", keys.node().ref_.text(), count));
    }
    std::uint64_t lo = 0, hi = count;
    // Needs keys in ascending order. With 10, 20, 30 and key 20, hi drops to 1, then lo rises to
    // 1, and 1 is returned; a key above 30 returns 3, the count.
    while (lo < hi) {
        const std::uint64_t mid = lo + (hi - lo) / 2;
        const std::uint8_t* p = payload.data() + 4 * mid;
        const std::uint32_t stored = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
        if (stored < key) lo = mid + 1;
        else hi = mid;
    }
    return lo;
}

FileResult<std::optional<std::uint64_t>> search(const Index& root, const Value& value) {
    auto bytes = index::search_bytes(value);
    if (!bytes) return unsupported("Unsupported value type for coercion to string: " + value.debug());
    const bool debug = lumo::log::enabled(lumo::log::Level::Debug, index_log_target);
    std::uint64_t value_offset = 0;
    std::uint32_t key = index::key(*bytes, value_offset);
    if (debug) lumo::log::debug(index_log_target, "finding first occurrence of '{}', key = {}", bytes_text(*bytes), key);
    Index current = root;
    for (int depth = 0; depth < max_index_depth; ++depth) {
        if (debug) {
            lumo::log::debug(index_log_target, "current_index: {}, value_offset = {}, key = {}", current.debug(), value_offset, key);
        }
        const std::uint64_t count = current.offsets.size();
        DORNLET_TRY(auto pos, lower_bound(current.offsets, key));
        if (debug) lumo::log::debug(index_log_target, "lower_bound: value = {}, key = {}, pos = {}", bytes_text(*bytes), key, pos);
        // The stored keys are all below the wanted one, so no entry can hold it.
        if (pos == count) {
            lumo::log::info(index_log_target, "No match found for key = {} in current_index", key);
            return std::optional<std::uint64_t>{};
        }
        // Entry 0 is the key array, so the entry for key `pos` sits at pos + 1 and a node needs
        // count + 1 entries.
        if (current.array.size() < count + 1) {
            return invalid(fmt::format("index node at {} has fewer entries than its {} keys", current.array.node().ref_.text(), count));
        }
        DORNLET_TRY(auto entry, current.array.get(pos + 1));
        // Descending within the B+tree consumes no bytes: offset and key stay as they are, and the
        // exact comparison below waits for a leaf.
        if (current.array.node().header.is_inner_btree()) {
            DORNLET_TRY(auto child, RealmRef::make(entry));
            DORNLET_TRY(current, Index::from_ref(current.array.node().realm, child));
            lumo::log::info(index_log_target, "Going to sub-index at {} (current was inner B+Tree)", child.text());
            continue;
        }
        DORNLET_TRY(auto stored_key, current.offsets.get(pos));
        const auto stored = static_cast<std::uint32_t>(stored_key);
        // lower_bound may stop at a larger key, which means the wanted one is absent.
        if (stored != key) {
            lumo::log::warn(index_log_target, "Key mismatch: stored_key = {}, expected key = {} at pos = {}", stored, key, pos);
            return std::optional<std::uint64_t>{};
        }
        // An odd entry holds the row itself in its upper bits: 15 gives row 7.
        if (entry & 1) return std::optional<std::uint64_t>{entry >> 1};
        DORNLET_TRY(auto ref, RealmRef::make(entry));
        DORNLET_TRY(auto node, RealmNode::from_ref(current.array.node().realm, ref));
        // A clear context flag marks a row list, whose first element is the answer; a set one
        // marks a sub-index.
        if (!node.header.context_flag()) {
            if (lumo::log::enabled(lumo::log::Level::Info, index_log_target)) {
                lumo::log::info(index_log_target, "Found row index at pos {}: {}, value = {}", pos, entry, bytes_text(*bytes));
            }
            const Array rows(std::move(node));
            if (rows.size() == 0) return invalid(fmt::format("index row list at {} is empty", ref.text()));
            DORNLET_TRY(auto row, rows.get(0));
            return std::optional<std::uint64_t>{row};
        }
        DORNLET_TRY(current, Index::from_ref(current.array.node().realm, ref));
        lumo::log::info(index_log_target, "going to sub-index at {}", ref.text());
        // Only here do four bytes count as matched, so the next key comes from the following
        // chunk.
        value_offset += 4;
        key = index::key(*bytes, value_offset);
    }
    return invalid(fmt::format("search index deeper than {} levels", max_index_depth));
}

} // namespace

// Refuses a node without a key array in slot 0, so `search` can use `offsets` without checking for
// it.
FileResult<Index> Index::from_ref(const SharedRealm& realm, RealmRef ref_) {
    DORNLET_TRY(auto array, Array::from_ref(realm, ref_));
    if (array.size() == 0) return invalid(fmt::format("index node at {} is empty", ref_.text()));
    DORNLET_TRY(auto offsets, array.get_array(0));
    if (!offsets) return invalid(fmt::format("index node at {} has no key array", ref_.text()));
    return Index{std::move(array), std::move(*offsets)};
}

namespace index {

std::optional<std::vector<std::uint8_t>> search_bytes(const Value& value) {
    std::vector<std::uint8_t> out;
    switch (value.kind) {
    case Value::Kind::Int: put_le(out, static_cast<std::uint64_t>(*value.get_if<std::int64_t>()), 8); return out;
    case Value::Kind::Bool: out.push_back(*value.get_if<bool>() ? 1 : 0); return out;
    case Value::Kind::String: {
        const auto& text = *value.get_if<std::string>();
        out.assign(text.begin(), text.end());
        return out;
    }
    case Value::Kind::Timestamp: {
        const auto& t = *value.get_if<Timestamp>();
        // Day 1 at second 1 gives 86401. With the nanoseconds appended the result is 12 bytes, or
        // three full keys.
        const std::int64_t seconds = t.days * 86400 + std::int64_t(t.second_of_day);
        if (lumo::log::enabled(lumo::log::Level::Debug, index_log_target)) {
            lumo::log::debug(index_log_target, "coercing timestamp {} to string, value = {} . {}", t.iso8601(), seconds, t.nanoseconds);
        }
        put_le(out, static_cast<std::uint64_t>(seconds), 8);
        put_le(out, t.nanoseconds, 4);
        return out;
    }
    default: return std::nullopt;
    }
}

// Packs four bytes with the first one highest, so "abcd" gives 0x61626364. A shorter rest is
// closed by 'X' and zeros: "abcde" at offset 4 gives 'e', 'X', 0, 0, or 0x65580000. An offset
// equal to the length gives 'X' and zeros, 0x58000000, and one beyond it gives 0.
std::uint32_t key(const std::vector<std::uint8_t>& bytes, std::uint64_t value_offset) {
    const std::uint64_t n = bytes.size();
    if (value_offset > n) return 0;
    std::uint8_t chunk[4] = {0, 0, 0, 0};
    const std::uint64_t left = n - value_offset;
    if (left < 4) {
        for (std::uint64_t i = 0; i < left; ++i) chunk[i] = bytes[value_offset + i];
        chunk[left] = 'X';
    } else {
        for (int i = 0; i < 4; ++i) chunk[i] = bytes[value_offset + i];
    }
    return std::uint32_t(chunk[0]) << 24 | std::uint32_t(chunk[1]) << 16 | std::uint32_t(chunk[2]) << 8 | chunk[3];
}

FileResult<std::optional<std::uint64_t>> find_first(const Index& self, const Value& value) {
    try {
        return search(self, value);
    } catch (const std::bad_alloc&) {
        return invalid("the file asks for more memory than there is");
    }
}

} // namespace index
} // namespace dornlet
