#pragma once
// A bounded reader over the bytes of osu!stable's binary databases (osu!.db, collection.db):
// little-endian numbers, one-byte booleans and .NET's optional strings. No read passes the end,
// and every failure names the file, the item being read and the byte it starts at.

#include "platform/sys/error.hpp"

#include <bit>
#include <cstddef>
#include <cstring>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lumo::stable {

class DbCursor {
public:
    DbCursor(std::string_view bytes, std::string_view file_name) : bytes_(bytes), file_(file_name) {}

    // What is being read, for the messages: "header", "beatmap 12", "collection 3". The name
    // is a text that outlives the cursor (a literal); the item's text is only made for a
    // failure, not for every record read.
    void set_item(std::string_view name) {
        item_ = name;
        item_index_.reset();
    }
    void set_item(std::string_view name, std::size_t index) {
        item_ = name;
        item_index_ = index;
    }

    std::size_t position() const { return pos_; }
    std::size_t left() const { return bytes_.size() - pos_; }

    // The fixed-size reads are defined here: a database is a long run of them, and inlined,
    // the check of the bytes left is the only work besides the copy.
    Result<std::uint8_t> u8() { return fixed<std::uint8_t>(); }
    Result<bool> boolean() {
        auto byte = u8();
        if (!byte) [[unlikely]] return std::unexpected(std::move(byte.error()));
        return *byte != 0;
    }
    Result<std::int16_t> i16() { return fixed<std::int16_t>(); }
    Result<std::int32_t> i32() { return fixed<std::int32_t>(); }
    Result<std::int64_t> i64() { return fixed<std::int64_t>(); }
    Result<float> f32() { return fixed<float>(); }
    Result<double> f64() { return fixed<double>(); }
    // 0x00 for an absent string; 0x0b, a ULEB128 length and UTF-8 bytes (ill-formed sequences
    // become U+FFFD) for a present one.
    Result<std::optional<std::string>> string();
    // The same string's bytes as they stand in the file, not checked as UTF-8.
    Result<std::optional<std::string_view>> string_bytes();

    // A count read as i32, refused when negative or when `min_item_bytes` per item would pass
    // the bytes left: callers may then reserve it.
    Result<std::size_t> count(std::string_view what, std::size_t min_item_bytes);

    // Failure texts that name the file, the item and a byte offset.
    std::unexpected<Error> ends_inside(std::size_t at) const;
    std::unexpected<Error> refuse(std::string_view what, std::size_t at) const;

private:
    template <class T>
    Result<T> fixed() {
        static_assert(std::endian::native == std::endian::little, "the databases are little-endian");
        if (left() < sizeof(T)) [[unlikely]] return ends_inside(pos_);
        T value;
        std::memcpy(&value, bytes_.data() + pos_, sizeof value);
        pos_ += sizeof value;
        return value;
    }
    Result<std::string_view> take(std::size_t n);
    Result<std::uint64_t> uleb128();

    std::string_view bytes_;
    std::string_view file_;
    std::string item_text() const;

    std::string_view item_ = "header";
    std::optional<std::size_t> item_index_;
    std::size_t pos_ = 0;
};

} // namespace lumo::stable
