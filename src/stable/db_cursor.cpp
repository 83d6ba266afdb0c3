#include "src/stable/db_cursor.hpp"

#include "platform/sys/utf8.hpp"

#include <fmt/format.h>

namespace lumo::stable {

namespace {

// The longest ULEB128 a 64-bit length can take.
constexpr std::size_t max_uleb128_bytes = 10;

} // namespace

std::string DbCursor::item_text() const {
    return item_index_ ? fmt::format("{} {}", item_, *item_index_) : std::string(item_);
}

std::unexpected<Error> DbCursor::ends_inside(std::size_t at) const {
    return fail(fmt::format("{} ends inside {} at byte 0x{:X}", file_, item_text(), at));
}

std::unexpected<Error> DbCursor::refuse(std::string_view what, std::size_t at) const {
    return fail(fmt::format("{}: {} in {} at byte 0x{:X}", file_, what, item_text(), at));
}

Result<std::string_view> DbCursor::take(std::size_t n) {
    if (n > left()) return ends_inside(pos_);
    auto raw = bytes_.substr(pos_, n);
    pos_ += n;
    return raw;
}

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

Result<std::optional<std::string_view>> DbCursor::string_bytes() {
    const std::size_t start = pos_;
    auto tag = u8();
    if (!tag) return std::unexpected(tag.error());
    if (*tag == 0x00) return std::optional<std::string_view>();
    if (*tag != 0x0b) return refuse(fmt::format("unknown string tag 0x{:02X}", *tag), start);
    auto length = uleb128();
    if (!length) return std::unexpected(length.error());
    auto raw = take(static_cast<std::size_t>(*length));
    if (!raw) return std::unexpected(raw.error());
    return std::optional<std::string_view>(*raw);
}

Result<std::optional<std::string>> DbCursor::string() {
    auto raw = string_bytes();
    if (!raw) return std::unexpected(std::move(raw.error()));
    if (!*raw) return std::optional<std::string>();
    // Well-formed text, nearly all of it, is taken as it stands; only the rest is rebuilt.
    if (utf8::is_valid(**raw)) return std::optional<std::string>(std::in_place, **raw);
    return std::optional<std::string>(utf8::make_valid(**raw));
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
