#pragma once
// A bounded reader over the bytes of osu!stable's binary databases (osu!.db, collection.db):
// little-endian numbers, one-byte booleans and .NET's optional strings. No read passes the end,
// and every failure names the file, the item being read and the byte it starts at.

#include "platform/sys/error.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lumo::stable {

class DbCursor {
public:
    DbCursor(std::string_view bytes, std::string_view file_name) : bytes_(bytes), file_(file_name) {}

    // What is being read, for the messages: "header", "beatmap 12", "collection 3".
    void set_item(std::string item) { item_ = std::move(item); }

    std::size_t position() const { return pos_; }
    std::size_t left() const { return bytes_.size() - pos_; }

    Result<std::uint8_t> u8();
    Result<bool> boolean();
    Result<std::int16_t> i16();
    Result<std::int32_t> i32();
    Result<std::int64_t> i64();
    Result<float> f32();
    Result<double> f64();
    // 0x00 for an absent string; 0x0b, a ULEB128 length and UTF-8 bytes (ill-formed sequences
    // become U+FFFD) for a present one.
    Result<std::optional<std::string>> string();

    // A count read as i32, refused when negative or when `min_item_bytes` per item would pass
    // the bytes left: callers may then reserve it.
    Result<std::size_t> count(std::string_view what, std::size_t min_item_bytes);

    // Failure texts that name the file, the item and a byte offset.
    std::unexpected<Error> ends_inside(std::size_t at) const;
    std::unexpected<Error> refuse(std::string_view what, std::size_t at) const;

private:
    Result<std::string_view> take(std::size_t n);
    Result<std::uint64_t> uleb128();

    std::string_view bytes_;
    std::string_view file_;
    std::string item_ = "header";
    std::size_t pos_ = 0;
};

} // namespace lumo::stable
