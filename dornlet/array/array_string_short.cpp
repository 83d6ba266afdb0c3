/*
 * Decodes a string from a fixed-width slot and tells null slots from empty ones by the slot's last
 * byte. The null test reads the same byte as the getter but builds no string.
 */
#include "dornlet/array/array_string_short.hpp"

#include "dornlet/utils.hpp"
#include "platform/sys/log.hpp"

#include <fmt/format.h>

namespace dornlet {
namespace {
constexpr std::string_view short_string_log_target = "dornlet::array::array_string_short";
}

FileResult<std::optional<std::string>> ArrayStringShort::get_static(const RealmNode& node, std::uint64_t index) {
    const std::uint64_t w = node.header.width();
    // A slot of width 0 has no last byte, so it reads as null; leaving here also avoids a division
    // by zero below.
    if (w == 0) {
        lumo::log::debug(short_string_log_target, "get: width is 0, returning None");
        return std::optional<std::string>{};
    }
    const ByteSpan payload = node.payload_bytes();
    if (index >= payload.size() / w) return invalid(fmt::format("short string {} outside the array payload", index));
    const ByteSpan slot = payload.subspan(index * w, w);
    const std::uint64_t zeroes = slot[w - 1];
    // At width 8, a last byte of 8 is null, 7 is the empty string and 3 leaves 8 - 1 - 3 = 4 bytes
    // of text.
    if (zeroes == w) return std::optional<std::string>{};
    if (lumo::log::enabled(lumo::log::Level::Debug, short_string_log_target)) {
        lumo::log::debug(short_string_log_target, "get: index={} width={} zeroes={} element_data=0x{}", index, w, zeroes, utils::hex_lower(slot));
    }
    // Has to come before the subtraction, which is unsigned and would wrap to a huge length.
    if (zeroes > w) return invalid(fmt::format("short string padding {} exceeds width {}", zeroes, w));
    const std::uint64_t length = w - 1 - zeroes;
    return std::optional<std::string>{std::string(reinterpret_cast<const char*>(slot.data()), length)};
}

bool ArrayStringShort::is_null_slot(std::uint64_t index) const {
    const std::uint64_t w = node.header.width();
    if (w == 0) return true;
    const ByteSpan payload = node.payload_bytes();
    if (index >= payload.size() / w) return false;
    return payload[index * w + w - 1] == w;
}

} // namespace dornlet
