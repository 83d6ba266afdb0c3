/*
 * Decodes one cell of a cluster leaf, named by column and position, into a Value.
 * read_cluster_value chooses between a default, a list and a single value; read_single then picks
 * the element reader for the column's type code. read_list collects the leaves of the list's own
 * tree and runs read_single over their elements, except for links, which it resolves itself. The
 * element readers take the ref of an array node plus a position and know the layout of their type,
 * including how it marks null. Positions count from the start of the node at hand, not from the
 * start of the table.
 */
#include "dornlet/cluster/value.hpp"

#include "dornlet/utils.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cstring>

namespace dornlet::cluster {
namespace {

// Day number of a Gregorian date, with 1970-01-01 as day 0. Years are counted from March, so a
// leap day falls at the end of its year and needs no special case. For 1970-01-01, y becomes 1969,
// era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 + 135080 - 719468 is 0.
constexpr std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    // Rounds down for negative years too: -1 gives era -1 and year 399 within it, where plain
    // division would give era 0 and a negative year.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}
// The dates a Timestamp can hold: years -262144 to 262143.
constexpr std::int64_t min_day = days_from_civil(-262144, 1, 1);
constexpr std::int64_t max_day = days_from_civil(262143, 12, 31);

// Limits the walk in collect_list_leaves, so a list node that contains itself ends in an error.
constexpr int max_list_depth = 64;

// The codes that ColKey::type_code yields. One without a name here ends in the unsupported branch
// of read_single.
enum : std::uint64_t {
    type_int = 0, type_bool = 1, type_string = 2, type_binary = 4, type_mixed = 6, type_timestamp = 8,
    type_float = 9, type_double = 10, type_link = 12, type_link_list = 13, type_backlink = 14,
    type_object_id = 15, type_uuid = 17,
};

FileResult<RealmNode> open_node(const SharedRealm& realm, RealmRef ref) { return RealmNode::from_ref(realm, ref); }

// Declared early because read_string_element needs the second one before its definition further
// down.
FileResult<std::optional<ByteSpan>> blob_bytes(const SharedRealm& realm, RealmRef ref, std::uint64_t p);
FileResult<std::optional<ByteSpan>> blob_bytes_of(const SharedRealm& realm, RealmNode node, std::uint64_t p);

// Checks the index against the header's element count before touching the payload, and
// sign-extends: a byte 0xFF at width 8 comes back as -1.
FileResult<std::int64_t> signed_at(const RealmNode& node, std::uint64_t index) {
    if (index >= node.header.size) {
        return invalid(fmt::format("element {} beyond the {} elements of the array at {}", index, node.header.size, node.ref_.text()));
    }
    return read_signed_element(node.payload_bytes(), node.header.width(), index);
}

FileResult<std::uint64_t> plain_at(const RealmNode& node, std::uint64_t index) {
    return Array(node).get(index);
}

// The nullable integer form: element 0 is the null marker, position p lives at p + 1.
FileResult<std::optional<std::int64_t>> nullable_int(const RealmNode& node, std::uint64_t p) {
    DORNLET_TRY(auto marker, signed_at(node, 0));
    DORNLET_TRY(auto v, signed_at(node, p + 1));
    // The marker is whatever element 0 holds, not a fixed number. With elements 7, 3, 7, position
    // 0 is 3 and position 1 is null.
    if (v == marker) return std::optional<std::int64_t>{};
    return std::optional<std::int64_t>{v};
}

// For slots a layout cannot do without: an empty one becomes an error that names the structure and
// the slot.
FileResult<RealmRef> required_slot(const Array& array, std::uint64_t slot, const char* what) {
    DORNLET_TRY(auto ref, array.get_ref(slot));
    if (!ref) return invalid(fmt::format("{} at {} has no array in slot {}", what, array.node().ref_.text(), slot));
    return *ref;
}

std::string as_text(ByteSpan bytes) { return utils::utf8_lossy(bytes); }

// What a row reads as when its leaf has no array for the column. A plain integer or boolean
// becomes 0 or false and a nullable one none. Float and double give zero in both cases, and the
// remaining single types give none. A list column gives an empty list, with link lists keeping
// their own kind.
Value default_value(const ColKey& key) {
    if (key.list()) return key.type_code() == type_link ? Value::link_list({}) : Value::list({});
    switch (key.type_code()) {
    case type_int: return key.nullable() ? Value::none() : Value::integer(0);
    case type_bool: return key.nullable() ? Value::none() : Value::boolean(false);
    case type_float: return Value::float32(0.0f);
    case type_double: return Value::float64(0.0);
    default: return Value::none();
    }
}

template <std::size_t N>
Value fixed_value(const std::optional<Bytes>& bytes) {
    if (!bytes) return Value::none();
    std::array<std::uint8_t, N> out{};
    // Needs at least N bytes. read_fixed_bytes_element delivers exactly as many as its last
    // argument asks for, so that argument and N must agree.
    std::copy_n(bytes->begin(), N, out.begin());
    if constexpr (N == 12) return Value::object_id(out);
    else return Value::uuid(out);
}

// Values lie in blocks of one null byte and up to eight values of n bytes. The count takes one
// byte per started block off the payload and divides the rest by n. For n = 12 a full block is 97
// bytes, so a payload of 122 has 2 blocks and (122 - 2) / 12 = 10 values.
FileResult<std::uint64_t> fixed_bytes_count(const RealmNode& node, std::size_t n) {
    if ((node.header.flags & 7) == 0) return 0;
    const std::uint64_t b = node.payload;
    const std::uint64_t block = 8 * n + 1;
    return (b - (b + block - 1) / block) / n;
}

// A single (non-list) value of the column's type at position p of the node at `ref`.
FileResult<Value> read_single(const ClusterTable& table, std::uint64_t table_number, const SpecColumn& column,
                              RealmRef ref, std::uint64_t p) {
    const SharedRealm& realm = table.shared->realm;
    const ColKey key = column.col_key;
    const bool nullable = key.nullable();
    switch (key.type_code()) {
    case type_int: {
        DORNLET_TRY(auto v, read_int_element(realm, ref, p, nullable));
        return v ? Value::integer(*v) : Value::none();
    }
    case type_bool: {
        DORNLET_TRY(auto v, read_bool_element(realm, ref, p, nullable));
        return v ? Value::boolean(*v) : Value::none();
    }
    case type_string: {
        DORNLET_TRY(auto v, read_string_element(realm, ref, p));
        return v ? Value::string(std::move(*v)) : Value::none();
    }
    case type_binary: {
        DORNLET_TRY(auto v, read_blob_element(realm, ref, p));
        return v ? Value::binary(std::move(*v)) : Value::none();
    }
    case type_mixed: return read_mixed_element(realm, ref, p);
    case type_timestamp: {
        DORNLET_TRY(auto v, read_timestamp_element(realm, ref, p));
        return v ? Value::timestamp(*v) : Value::none();
    }
    case type_float: {
        DORNLET_TRY(auto v, read_float_element(realm, ref, p, nullable));
        return v ? Value::float32(*v) : Value::none();
    }
    case type_double: {
        DORNLET_TRY(auto v, read_double_element(realm, ref, p, nullable));
        return v ? Value::float64(*v) : Value::none();
    }
    case type_link: {
        DORNLET_TRY(auto node, open_node(realm, ref));
        DORNLET_TRY(auto element, plain_at(node, p));
        // A single link is stored as the object key plus one, which leaves 0 free for no link:
        // element 6 means key 5.
        if (element == 0) return Value::none();
        DORNLET_TRY(auto target, resolve_link_target(table, table_number, column, element - 1));
        // A key the target table does not hold reads as none, the same as no link at all.
        if (!target) return Value::none();
        return Value::link({target->first, target->second});
    }
    case type_link_list:
    case type_backlink: return Value::none();
    case type_object_id: {
        DORNLET_TRY(auto v, read_fixed_bytes_element(realm, ref, p, 12));
        return fixed_value<12>(v);
    }
    case type_uuid: {
        DORNLET_TRY(auto v, read_fixed_bytes_element(realm, ref, p, 16));
        return fixed_value<16>(v);
    }
    default:
        return unsupported(fmt::format("column type {} is not supported in the modern format reader", key.type_code()));
    }
}

// Must agree with the layouts read_single expects, because read_list asks it for every position
// below this count. The header's size is the answer only where one array element is one value.
FileResult<std::uint64_t> list_leaf_count(const SharedRealm& realm, RealmRef ref, const ColKey& key) {
    DORNLET_TRY(auto node, open_node(realm, ref));
    const std::uint64_t size = node.header.size;
    switch (key.type_code()) {
    // The null marker takes element 0, so an array of 5 holds 4 values.
    case type_int: return key.nullable() ? (size == 0 ? 0 : size - 1) : size;
    case type_string:
    case type_binary: {
        // Fixed-width slots and separate blobs have one slot per value. In the remaining form the
        // top array just ties a few parts together, and the array of end offsets has one element
        // per value.
        if (!node.header.has_refs() || node.header.context_flag()) return size;
        DORNLET_TRY(auto ends, required_slot(Array(node), 0, "blob array"));
        DORNLET_TRY(auto ends_node, open_node(realm, ends));
        return std::uint64_t{ends_node.header.size};
    }
    case type_timestamp: {
        DORNLET_TRY(auto seconds, required_slot(Array(node), 0, "timestamp array"));
        DORNLET_TRY(auto seconds_node, open_node(realm, seconds));
        // The seconds array is in the nullable form, so its marker is not counted.
        return seconds_node.header.size == 0 ? 0 : std::uint64_t{seconds_node.header.size} - 1;
    }
    case type_object_id: return fixed_bytes_count(node, 12);
    case type_uuid: return fixed_bytes_count(node, 16);
    default: return size;
    }
}

FileResult<Value> read_list(const ClusterTable& table, std::uint64_t table_number, const SpecColumn& column,
                            RealmRef column_ref, std::uint64_t p) {
    const SharedRealm& realm = table.shared->realm;
    const ColKey key = column.col_key;
    const bool links = key.type_code() == type_link;
    DORNLET_TRY(auto column_node, open_node(realm, column_ref));
    const Array lists(column_node);
    std::optional<RealmRef> list_ref;
    // A position past the end is treated like an empty slot, and both give an empty list.
    if (p < lists.size()) {
        DORNLET_TRY(list_ref, lists.get_ref(p));
    }
    if (!list_ref) return links ? Value::link_list({}) : Value::list({});

    static constexpr std::uint64_t supported[] = {type_int, type_bool, type_string, type_binary, type_timestamp,
                                                  type_float, type_double, type_link, type_object_id, type_uuid};
    const bool readable = std::find(std::begin(supported), std::end(supported), key.type_code()) != std::end(supported);

    DORNLET_TRY(auto leaves, collect_list_leaves(realm, *list_ref));
    std::vector<Value> values;
    std::vector<Link> resolved;
    // Every element of a real list takes some of the file's bytes; a larger count is damage.
    std::uint64_t elements_left = realm->size();
    for (const RealmRef leaf : leaves) {
        DORNLET_TRY(auto count, list_leaf_count(realm, leaf, key));
        // Tested before the subtraction, which would wrap otherwise. The allowance is shared by
        // all leaves of the list.
        if (count > elements_left) return invalid(fmt::format("list at {} is longer than the file could hold", list_ref->text()));
        elements_left -= count;
        // The type matters only once there is an element to decode, so an empty list of an
        // unsupported type still reads as empty.
        if (count > 0 && !readable) {
            return unsupported(fmt::format("list of column type {} is not supported", key.type_code()));
        }
        if (links) {
            DORNLET_TRY(auto node, open_node(realm, leaf));
            for (std::uint64_t i = 0; i < count; ++i) {
                // Links in a list are stored as the bare object key with -1 for null, unlike the
                // single link with its added one.
                DORNLET_TRY(auto k, signed_at(node, i));
                if (k == -1) continue;
                auto target = resolve_link_target(table, table_number, column, static_cast<std::uint64_t>(k));
                // A failed lookup and a key without a row both drop the link, whereas read_single
                // passes the failure on. The result can therefore be shorter than the stored list,
                // and its positions need not match the stored ones.
                if (target && *target) resolved.push_back({(*target)->first, (*target)->second});
            }
            continue;
        }
        for (std::uint64_t i = 0; i < count; ++i) {
            DORNLET_TRY(auto v, read_single(table, table_number, column, leaf, i));
            values.push_back(std::move(v));
        }
    }
    return links ? Value::link_list(std::move(resolved)) : Value::list(std::move(values));
}

} // namespace

std::optional<Timestamp> timestamp_from_parts(std::int64_t seconds, std::int64_t nanoseconds) {
    // Negating in unsigned arithmetic is defined even for the lowest 64-bit number, whose
    // magnitude does not fit the signed type.
    const std::uint64_t nanos = nanoseconds < 0 ? 0 - static_cast<std::uint64_t>(nanoseconds) : static_cast<std::uint64_t>(nanoseconds);
    // Division truncates toward zero, so a negative remainder moves the day back by one. Second -1
    // gives day -1, and second_of_day is then -1 + 86400 = 86399.
    std::int64_t days = seconds / 86400;
    if (seconds % 86400 < 0) --days;
    // Out of range first: the day count of a hostile second count times 86400 would overflow.
    if (days < min_day || days > max_day) return std::nullopt;
    const auto second_of_day = static_cast<std::uint32_t>(seconds - days * 86400);
    // Nanoseconds from one to just under two billion stand for a leap second, so they are accepted
    // only in the last second of a minute.
    if (nanos >= 2'000'000'000) return std::nullopt;
    if (nanos >= 1'000'000'000 && second_of_day % 60 != 59) return std::nullopt;
    return Timestamp{days, second_of_day, static_cast<std::uint32_t>(nanos)};
}

FileResult<std::int64_t> read_signed_element(ByteSpan payload, unsigned width, std::uint64_t index) {
    switch (width) {
    // Elements narrower than a byte carry no sign and are returned as they are.
    case 0: case 1: case 2: case 4: {
        DORNLET_TRY(auto v, read_element(payload, width, index));
        return static_cast<std::int64_t>(v);
    }
    case 8: case 16: case 32: case 64: {
        DORNLET_TRY(auto v, read_element(payload, width, index));
        if (width == 64) return static_cast<std::int64_t>(v);
        // Moves the element's top bit to bit 63 and shifts back with the sign. At width 8, 0xFE
        // becomes -2.
        const unsigned unused = 64 - width;
        return static_cast<std::int64_t>(v << unused) >> unused;
    }
    default: return invalid(fmt::format("invalid width {} for integer array", width));
    }
}

FileResult<std::optional<std::int64_t>> read_int_element(const SharedRealm& realm, RealmRef ref, std::uint64_t p, bool nullable) {
    DORNLET_TRY(auto node, open_node(realm, ref));
    if (nullable) return nullable_int(node, p);
    DORNLET_TRY(auto v, signed_at(node, p));
    return std::optional<std::int64_t>{v};
}

FileResult<std::optional<bool>> read_bool_element(const SharedRealm& realm, RealmRef ref, std::uint64_t p, bool nullable) {
    DORNLET_TRY(auto node, open_node(realm, ref));
    DORNLET_TRY(auto v, plain_at(node, p));
    // The value 3 marks null in a nullable column. In a column that is not nullable it reads as
    // true, like any other non-zero element.
    if (nullable && v == 3) return std::optional<bool>{};
    return std::optional<bool>{v != 0};
}

FileResult<std::optional<std::string>> read_string_element(const SharedRealm& realm, RealmRef ref, std::uint64_t p) {
    DORNLET_TRY(auto node, open_node(realm, ref));
    // An array with refs keeps its strings as blobs, and one without keeps them in fixed-width
    // slots.
    if (node.header.has_refs()) {
        DORNLET_TRY(auto blob, blob_bytes_of(realm, std::move(node), p));
        if (!blob) return std::optional<std::string>{};
        // Drops a single closing zero byte, so the four bytes of abc and a zero give abc. Further
        // zeros stay part of the text.
        if (!blob->empty() && blob->back() == 0) *blob = blob->first(blob->size() - 1);
        return std::optional<std::string>{as_text(*blob)};
    }
    const std::uint64_t w = node.header.width();
    // At width 0 there are no slots to look at, so any position is null.
    if (w == 0) return std::optional<std::string>{};
    const ByteSpan payload = node.payload_bytes();
    // Dividing the payload instead of multiplying p keeps a huge position from overflowing its way
    // past the check.
    if (p >= payload.size() / w) return invalid(fmt::format("string {} outside the array at {}", p, ref.text()));
    const ByteSpan slot = payload.subspan(p * w, w);
    // The slot's last byte counts the unused bytes in front of it. In a slot of 8, a 4 there
    // leaves 8 - 1 - 4 = 3 bytes of text, a 7 an empty string and an 8 means null. Larger counts
    // are refused, so the length below cannot wrap.
    const std::uint64_t z = slot[w - 1];
    if (z == w) return std::optional<std::string>{};
    if (z > w) return invalid(fmt::format("string padding {} exceeds the slot width {}", z, w));
    return std::optional<std::string>{as_text(slot.first(w - 1 - z))};
}

namespace {
// The bytes of blob p as they stand in the file: the string and blob reads copy them once,
// into what they return.
FileResult<std::optional<ByteSpan>> blob_bytes(const SharedRealm& realm, RealmRef ref, std::uint64_t p) {
    DORNLET_TRY(auto node, open_node(realm, ref));
    return blob_bytes_of(realm, std::move(node), p);
}

// Handles two layouts told apart by the context flag. With the flag, slot p refers to a node of
// its own for blob p. Without it, slot 1 holds all blobs end to end, slot 0 their end offsets, and
// an optional slot 2 the null flags.
FileResult<std::optional<ByteSpan>> blob_bytes_of(const SharedRealm& realm, RealmNode node, std::uint64_t p) {
    if (!node.header.has_refs()) return invalid("blob array without refs");
    const Array array(std::move(node));
    const RealmNode& top = array.node();
    if (top.header.context_flag()) {
        DORNLET_TRY(auto blob_ref, array.get_ref(p));
        if (!blob_ref) return std::optional<ByteSpan>{};
        DORNLET_TRY(auto blob, open_node(realm, *blob_ref));
        // A blob split over several nodes is not read.
        if (blob.header.context_flag()) return std::optional<ByteSpan>{};
        return std::optional<ByteSpan>{blob.payload_bytes()};
    }
    DORNLET_TRY(auto ends_ref, required_slot(array, 0, "blob array"));
    DORNLET_TRY(auto data_ref, required_slot(array, 1, "blob array"));
    if (array.size() >= 3) {
        DORNLET_TRY(auto nulls_ref, array.get_ref(2));
        // Without null flags no blob in this layout is null, and one of zero length is simply
        // empty.
        if (nulls_ref) {
            DORNLET_TRY(auto nulls, Array::from_ref(realm, *nulls_ref));
            DORNLET_TRY(auto flag, nulls.get(p));
            if (flag == 1) return std::optional<ByteSpan>{};
        }
    }
    DORNLET_TRY(auto ends, Array::from_ref(realm, ends_ref));
    // A blob starts where the one before it ends, and the first at 0. With ends 3, 3, 8, blob 1 is
    // empty and blob 2 covers bytes 3 to 7.
    std::uint64_t begin = 0;
    if (p > 0) {
        DORNLET_TRY(begin, ends.get(p - 1));
    }
    DORNLET_TRY(auto end, ends.get(p));
    DORNLET_TRY(auto data, open_node(realm, data_ref));
    const ByteSpan bytes = data.payload_bytes();
    // Both tests must come before the subspan: ends that run backwards would wrap the length, and
    // an end past the data would read outside it.
    if (end < begin || end > bytes.size()) {
        return invalid(fmt::format("blob {} spans {}..{} outside its {} bytes", p, begin, end, bytes.size()));
    }
    return std::optional<ByteSpan>{bytes.subspan(begin, end - begin)};
}
} // namespace

FileResult<std::optional<Bytes>> read_blob_element(const SharedRealm& realm, RealmRef ref, std::uint64_t p) {
    DORNLET_TRY(auto bytes, blob_bytes(realm, ref, p));
    // Null stays distinct from a blob of zero bytes, which yields an empty buffer.
    if (!bytes) return std::optional<Bytes>{};
    return std::optional<Bytes>{Bytes(bytes->begin(), bytes->end())};
}

// Slot 0 holds one packed number per value. It either contains the value itself or gives an index
// into a side array: slot 1 for numbers, slot 2 for timestamps, slot 3 for strings and binaries.
FileResult<Value> read_mixed_element(const SharedRealm& realm, RealmRef ref, std::uint64_t p) {
    DORNLET_TRY(auto top, Array::from_ref(realm, ref));
    DORNLET_TRY(auto composite_ref, required_slot(top, 0, "mixed array"));
    DORNLET_TRY(auto composite, open_node(realm, composite_ref));
    DORNLET_TRY(auto v, signed_at(composite, p));
    if (v == 0) return Value::none();
    // The low five bits are the type code plus one, which leaves an all-zero element for null. The
    // value or index starts at bit 8 and keeps its sign. For example, 0x2A01 has code 1 and q =
    // 42.
    const std::int64_t c = v & 31;
    const std::int64_t q = v >> 8;
    const auto index = static_cast<std::uint64_t>(q);
    switch (c) {
    case 1: {
        // Zero in bits 5 to 7 means q is the integer itself. Anything else makes q an index, so
        // 545, which is 2 << 8 | 1 << 5 | 1, reads element 2 of slot 1.
        if (((v >> 5) & 7) == 0) return Value::integer(q);
        DORNLET_TRY(auto ints, required_slot(top, 1, "mixed array"));
        DORNLET_TRY(auto node, open_node(realm, ints));
        DORNLET_TRY(auto n, signed_at(node, index));
        return Value::integer(n);
    }
    case 2: return Value::boolean(q != 0);
    case 3:
    case 5: {
        DORNLET_TRY(auto blobs, required_slot(top, 3, "mixed array"));
        DORNLET_TRY(auto blob, read_blob_element(realm, blobs, index));
        // A null blob becomes an empty string or binary here, since a null mixed value was already
        // returned above.
        if (c == 3) return Value::string(blob ? as_text(*blob) : std::string());
        return Value::binary(blob ? std::move(*blob) : Bytes());
    }
    case 9: {
        DORNLET_TRY(auto pairs, required_slot(top, 2, "mixed array"));
        DORNLET_TRY(auto node, open_node(realm, pairs));
        // Keeps 2 * index + 1 from wrapping round to a valid element. A negative q has turned into
        // a huge index by now and is caught as well.
        if (index >= (std::uint64_t{1} << 62)) return invalid(fmt::format("mixed timestamp {} outside its array", q));
        // Seconds and nanoseconds are neighbours in one array: index 3 uses elements 6 and 7.
        DORNLET_TRY(auto seconds, signed_at(node, 2 * index));
        DORNLET_TRY(auto nanos, signed_at(node, 2 * index + 1));
        auto t = timestamp_from_parts(seconds, nanos);
        return t ? Value::timestamp(*t) : Value::none();
    }
    case 10:
    case 11: {
        DORNLET_TRY(auto numbers, required_slot(top, 1, "mixed array"));
        DORNLET_TRY(auto node, open_node(realm, numbers));
        DORNLET_TRY(auto bits, plain_at(node, index));
        // The element holds the bit pattern of the number, so it is reinterpreted and not
        // converted; a float uses the low 32 bits.
        if (c == 10) return Value::float32(std::bit_cast<float>(static_cast<std::uint32_t>(bits)));
        return Value::float64(std::bit_cast<double>(bits));
    }
    default: return unsupported(fmt::format("mixed sub-type {} is not supported", c - 1));
    }
}

FileResult<std::optional<Timestamp>> read_timestamp_element(const SharedRealm& realm, RealmRef ref, std::uint64_t p) {
    DORNLET_TRY(auto top, Array::from_ref(realm, ref));
    DORNLET_TRY(auto seconds_ref, required_slot(top, 0, "timestamp array"));
    DORNLET_TRY(auto nanos_ref, required_slot(top, 1, "timestamp array"));
    DORNLET_TRY(auto seconds_node, open_node(realm, seconds_ref));
    // Seconds are in the nullable form and nanoseconds are not, so the two arrays are one apart:
    // position 4 reads element 5 of the seconds and element 4 of the nanoseconds. The seconds
    // alone decide about null.
    DORNLET_TRY(auto seconds, nullable_int(seconds_node, p));
    if (!seconds) return std::optional<Timestamp>{};
    DORNLET_TRY(auto nanos_node, open_node(realm, nanos_ref));
    DORNLET_TRY(auto nanos, signed_at(nanos_node, p));
    // Parts that form no valid timestamp come back as null, not as an error.
    return timestamp_from_parts(*seconds, nanos);
}

namespace {
// Shared by the float and double readers. The width in the node's header says how the numbers are
// stored, and a 4-byte number read for a double column is widened. Width 0 stores nothing and
// reads as zero at any position.
template <class F>
FileResult<std::optional<F>> read_scalar(const SharedRealm& realm, RealmRef ref, std::uint64_t p, bool nullable, const char* kind) {
    DORNLET_TRY(auto node, open_node(realm, ref));
    const unsigned w = node.header.width();
    if (w != 0 && w != 4 && w != 8) return invalid(fmt::format("invalid width {} for {} column", w, kind));
    F value = 0;
    if (w != 0) {
        const ByteSpan payload = node.payload_bytes();
        if (p >= payload.size() / w) return invalid(fmt::format("{} {} outside the array at {}", kind, p, ref.text()));
        const std::uint8_t* at = payload.data() + p * w;
        if (w == 4 || sizeof(F) == 4) {
            std::uint32_t bits = 0;
            // Builds the number from its highest byte down, so the result depends on neither the
            // byte order nor the alignment rules of the machine. Bytes 00 00 80 3F give
            // 0x3F800000, which is 1.0.
            for (int i = 3; i >= 0; --i) bits = bits << 8 | at[i];
            value = static_cast<F>(std::bit_cast<float>(bits));
        } else {
            std::uint64_t bits = 0;
            for (int i = 7; i >= 0; --i) bits = bits << 8 | at[i];
            value = static_cast<F>(std::bit_cast<double>(bits));
        }
    }
    // Only NaN differs from itself. In a nullable column any NaN counts as null, and otherwise it
    // is returned as a number.
    if (nullable && value != value) return std::optional<F>{};
    return std::optional<F>{value};
}
} // namespace

FileResult<std::optional<float>> read_float_element(const SharedRealm& realm, RealmRef ref, std::uint64_t p, bool nullable) {
    return read_scalar<float>(realm, ref, p, nullable, "float");
}

FileResult<std::optional<double>> read_double_element(const SharedRealm& realm, RealmRef ref, std::uint64_t p, bool nullable) {
    return read_scalar<double>(realm, ref, p, nullable, "double");
}

FileResult<std::optional<Bytes>> read_fixed_bytes_element(const SharedRealm& realm, RealmRef ref, std::uint64_t p, std::size_t n) {
    DORNLET_TRY(auto node, open_node(realm, ref));
    // An array whose low three flag bits are zero stores no values, so the answer is null before
    // any bounds check.
    if ((node.header.flags & 7) == 0) return std::optional<Bytes>{};
    DORNLET_TRY(auto count, fixed_bytes_count(node, n));
    if (p >= count) return invalid(fmt::format("index {} out of bounds ({} elements)", p, count));
    const ByteSpan payload = node.payload_bytes();
    // For n = 12 and p = 10 the block starts at byte 97 and the value at 97 + 1 + 2 * 12 = 122.
    const std::uint64_t block = (p / 8) * (8 * n + 1);
    const std::uint64_t start = block + 1 + n * (p % 8);
    if (start + n > payload.size()) return invalid(fmt::format("index {} out of bounds ({} elements)", p, count));
    // Bit p % 8 of the block's first byte marks the value as null; for p = 10 that is bit 2 of
    // byte 97.
    if (payload[block] >> (p % 8) & 1) return std::optional<Bytes>{};
    return std::optional<Bytes>{Bytes(payload.begin() + start, payload.begin() + start + n)};
}

// Walks the list's tree depth first with its own stack and returns the leaves from left to right.
// A list small enough to be a single leaf returns just its root.
FileResult<std::vector<RealmRef>> collect_list_leaves(const SharedRealm& realm, RealmRef list_ref) {
    std::vector<RealmRef> leaves;
    Budget budget = Budget::for_walk(*realm);
    struct Frame { RealmRef ref; int depth; };
    std::vector<Frame> stack{{list_ref, 0}};
    while (!stack.empty()) {
        const Frame frame = stack.back();
        stack.pop_back();
        if (frame.depth > max_list_depth) return invalid(fmt::format("list tree deeper than {} levels", max_list_depth));
        DORNLET_CHECK(budget.spend(1));
        DORNLET_TRY(auto node, Array::from_ref(realm, frame.ref));
        if (!node.node().header.is_inner_btree()) {
            leaves.push_back(frame.ref);
            continue;
        }
        // Charged for all slots at once, since the loop also passes over empty ones. Children sit
        // in slots 1 to size - 2, so a node of size 5 pushes 3, 2, 1 and a node of fewer than
        // three slots pushes nothing.
        DORNLET_CHECK(budget.spend(node.size()));
        // Children in reverse so that the stack yields them left to right.
        for (std::uint64_t i = node.size() >= 2 ? node.size() - 2 : 0; i >= 1; --i) {
            DORNLET_TRY(auto child, node.get_ref(i));
            if (!child) continue;
            // Every entry left on the stack costs a visit later: fail now rather than grow.
            DORNLET_CHECK(budget.spend(1));
            stack.push_back({*child, frame.depth + 1});
        }
    }
    return leaves;
}

// The position is the row inside this leaf, as LeavesData::locate gives it. The table number must
// be that of the leaf's own table, because link columns look up their targets by it.
FileResult<Value> read_cluster_value(const ClusterTable& table, std::uint64_t table_number, const Array& leaf,
                                     const SpecColumn& column, std::uint64_t position) {
    const ColKey key = column.col_key;
    // Slot 0 of a leaf belongs to the row keys, so column index 0 is found in slot 1.
    const std::uint64_t slot = key.index() + 1;
    // A leaf may have fewer slots than the spec has columns. A slot that is missing and one that
    // is empty both give the column's default.
    if (slot >= leaf.size()) return default_value(key);
    DORNLET_TRY(auto ref, leaf.get_ref(slot));
    if (!ref) return default_value(key);
    if (key.list()) return read_list(table, table_number, column, *ref, position);
    return read_single(table, table_number, column, *ref, position);
}

} // namespace dornlet::cluster
