#include "src/stable/db_cursor.hpp"

#include "platform/sys/utf8.hpp"

#include <bit>
#include <cstring>
#include <fmt/format.h>

namespace lumo::stable {

namespace {

template <class T>
T little_endian(std::string_view raw) {
    static_assert(std::endian::native == std::endian::little, "the databases are little-endian");
    T value;
    std::memcpy(&value, raw.data(), sizeof value);
    return value;
}

// The longest ULEB128 a 64-bit length can take.
constexpr std::size_t max_uleb128_bytes = 10;

} // namespace

std::unexpected<Error> DbCursor::ends_inside(std::size_t at) const {
    return fail(fmt::format("{} ends inside {} at byte 0x{:X}", file_, item_, at));
}

std::unexpected<Error> DbCursor::refuse(std::string_view what, std::size_t at) const {
    return fail(fmt::format("{}: {} in {} at byte 0x{:X}", file_, what, item_, at));
}

Result<std::string_view> DbCursor::take(std::size_t n) {
    if (n > left()) return ends_inside(pos_);
    auto raw = bytes_.substr(pos_, n);
    pos_ += n;
    return raw;
}

Result<std::uint8_t> DbCursor::u8() {
    auto raw = take(1);
    if (!raw) return std::unexpected(raw.error());
    return static_cast<std::uint8_t>((*raw)[0]);
}

Result<bool> DbCursor::boolean() {
    auto byte = u8();
    if (!byte) return std::unexpected(byte.error());
    return *byte != 0;
}

#define LUMO_STABLE_FIXED(name, type)                          \
    Result<type> DbCursor::name() {                            \
        auto raw = take(sizeof(type));                         \
        if (!raw) return std::unexpected(raw.error());         \
        return little_endian<type>(*raw);                      \
    }
LUMO_STABLE_FIXED(i16, std::int16_t)
LUMO_STABLE_FIXED(i32, std::int32_t)
LUMO_STABLE_FIXED(i64, std::int64_t)
LUMO_STABLE_FIXED(f32, float)
LUMO_STABLE_FIXED(f64, double)
#undef LUMO_STABLE_FIXED

Result<std::uint64_t> DbCursor::uleb128() {
    const std::size_t start = pos_;
    std::uint64_t value = 0;
    for (std::size_t i = 0;; ++i) {
        if (i == max_uleb128_bytes) return refuse("string length longer than 10 bytes", start);
        auto byte = u8();
        if (!byte) return std::unexpected(byte.error());
        const unsigned shift = static_cast<unsigned>(7 * i);
        const std::uint64_t bits = *byte & 0x7f;
        // The tenth byte holds the top bit alone; anything above it is not a 64-bit length.
        if (shift == 63 && bits > 1) return refuse("string length past 64 bits", start);
        value |= bits << shift;
        if ((*byte & 0x80) == 0) break;
    }
    if (value > left()) return refuse(fmt::format("string length {} passes the {} bytes left", value, left()), start);
    return value;
}

Result<std::optional<std::string>> DbCursor::string() {
    const std::size_t start = pos_;
    auto tag = u8();
    if (!tag) return std::unexpected(tag.error());
    if (*tag == 0x00) return std::optional<std::string>();
    if (*tag != 0x0b) return refuse(fmt::format("unknown string tag 0x{:02X}", *tag), start);
    auto length = uleb128();
    if (!length) return std::unexpected(length.error());
    auto raw = take(static_cast<std::size_t>(*length));
    if (!raw) return std::unexpected(raw.error());
    return std::optional<std::string>(utf8::make_valid(*raw));
}

Result<std::size_t> DbCursor::count(std::string_view what, std::size_t min_item_bytes) {
    const std::size_t start = pos_;
    auto n = i32();
    if (!n) return std::unexpected(n.error());
    if (*n < 0) return refuse(fmt::format("negative {} count {}", what, *n), start);
    const auto wanted = static_cast<std::uint64_t>(*n) * min_item_bytes;
    if (wanted > left())
        return refuse(fmt::format("{} count {} passes the {} bytes left", what, *n, left()), start);
    return static_cast<std::size_t>(*n);
}

} // namespace lumo::stable
