/*
 * Finds the UTC offset in force at a given second by parsing TZif data held in memory.
 * tzif_offset_at reads the first block with 4-byte times, prefers a later 8-byte block if one
 * parses, and then searches its transitions. read_tzif_block walks the block front to back with
 * one cursor, checking each range before reading it, so the order of the sections must stay as it
 * is.
 */
#include "quillon/results/tzif.hpp"

#include <algorithm>
#include <cstring>

namespace quillon::results {

namespace {

// These cap only the up-front reservation. A count of four billion in a short file then fails at
// the first range check instead of first asking for that much memory.
constexpr std::uint64_t presize_limit = 0x100000;
constexpr std::uint64_t type_presize_limit = 0x10000;
constexpr std::uint64_t header_size = 44;

// Big-endian reads of `n` bytes at `at`, which the caller has checked to lie inside the data.
std::uint64_t read_be(std::span<const std::uint8_t> data, std::uint64_t at, int n) {
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | data[at + static_cast<std::uint64_t>(i)];
    return v;
}

// Comparing at first keeps the subtraction from wrapping, and at + n is never formed, so it cannot
// overflow.
bool inside(std::span<const std::uint8_t> data, std::uint64_t at, std::uint64_t n) {
    return at <= data.size() && n <= data.size() - at;
}

bool magic_at(std::span<const std::uint8_t> data, std::uint64_t at) {
    return inside(data, at, 4) && std::memcmp(data.data() + at, "TZif", 4) == 0;
}

} // namespace

std::optional<std::vector<std::int32_t>> collect_transition_offsets(std::vector<std::uint8_t> indices,
                                                                    std::span<const std::int32_t> type_offsets) {
    std::vector<std::int32_t> offsets;
    offsets.reserve(indices.size());
    for (const std::uint8_t i : indices) {
        if (i >= type_offsets.size()) return std::nullopt;
        offsets.push_back(type_offsets[i]);
    }
    return offsets;
}

std::optional<TzifBlock> read_tzif_block(std::span<const std::uint8_t> data, std::uint64_t header, int time_size) {
    if (time_size != 4 && time_size != 8) return std::nullopt;
    if (!inside(data, header, 24)) return std::nullopt;
    const std::uint64_t isutcnt = read_be(data, header, 4), isstdcnt = read_be(data, header + 4, 4),
                        leapcnt = read_be(data, header + 8, 4), timecnt = read_be(data, header + 12, 4),
                        typecnt = read_be(data, header + 16, 4), charcnt = read_be(data, header + 20, 4);
    const auto a = static_cast<std::uint64_t>(time_size);
    // Counts are at most 2^32 and the header lies inside the data, so none of the sums below
    // can wrap in 64 bits.
    std::uint64_t p = header + 24;

    TzifBlock block;
    block.times.reserve(std::min(timecnt, presize_limit));
    for (std::uint64_t k = 0; k < timecnt; ++k, p += a) {
        if (!inside(data, p, a)) return std::nullopt;
        const std::uint64_t raw = read_be(data, p, time_size);
        // Four-byte times go through int32 to keep their sign: 0xFFFFFFFF becomes -1, not
        // 4294967295.
        block.times.push_back(time_size == 4 ? static_cast<std::int32_t>(static_cast<std::uint32_t>(raw))
                                             : static_cast<std::int64_t>(raw));
    }
    if (!inside(data, p, timecnt)) return std::nullopt;
    std::vector<std::uint8_t> indices(data.begin() + static_cast<std::ptrdiff_t>(p),
                                      data.begin() + static_cast<std::ptrdiff_t>(p + timecnt));
    p += timecnt;

    std::vector<std::int32_t> type_offsets;
    type_offsets.reserve(std::min(typecnt, type_presize_limit));
    // Type records are 6 bytes apart; the offset and the daylight flag fill the first 5, and the
    // last byte is not used.
    for (std::uint64_t k = 0; k < typecnt; ++k, p += 6) {
        if (!inside(data, p, 5)) return std::nullopt;
        const auto offset = static_cast<std::int32_t>(static_cast<std::uint32_t>(read_be(data, p, 4)));
        const bool dst = data[p + 4] != 0;
        type_offsets.push_back(offset);
        if (k == 0) {
            block.default_offset = offset;
        } else if (!dst && block.default_offset == 0) {
            block.default_offset = offset;
        }
    }
    auto offsets = collect_transition_offsets(std::move(indices), type_offsets);
    if (!offsets) return std::nullopt;
    block.offsets = std::move(*offsets);
    // Computed from the counts alone and not compared with the data size.
    block.end = p + charcnt + (a + 4) * leapcnt + isstdcnt + isutcnt;
    return block;
}

std::int32_t tzif_offset_at(std::span<const std::uint8_t> data, std::int64_t unix_seconds) {
    if (data.size() < header_size || !magic_at(data, 0)) return 0;
    std::optional<TzifBlock> block = read_tzif_block(data, 20, 4);
    if (data[4] >= '2') {
        // Looks for the next magic, whose counts start 20 bytes on. A match that does not parse is
        // passed over, and the 4-byte block stays if none does.
        for (std::uint64_t at = 4; at + 4 <= data.size(); ++at) {
            if (!magic_at(data, at)) continue;
            if (auto later = read_tzif_block(data, at + 20, 8)) {
                block = std::move(later);
                break;
            }
        }
    }
    if (!block) return 0;
    // n counts the transitions at or before the moment, which relies on ascending times. With
    // times 100, 200, 300, the moment 200 gives n = 2 and the second offset, so a transition
    // applies from its own second.
    const auto n = static_cast<std::size_t>(
        std::upper_bound(block->times.begin(), block->times.end(), unix_seconds) - block->times.begin());
    return n == 0 ? block->default_offset : block->offsets[n - 1];
}

} // namespace quillon::results
