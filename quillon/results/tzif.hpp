#pragma once
// The UTC offset of a moment from a time-zone file in the TZif format: the transition times and
// the offset each one brings in, without the footer rule. Every problem gives UTC, because the
// offset only decides how a date on screen reads.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quillon::results {

struct TzifBlock {
    std::vector<std::int64_t> times;    // Unix seconds, in file order
    std::vector<std::int32_t> offsets;  // the offset from each transition on, one per time
    std::int32_t default_offset = 0;    // before the first transition
    std::uint64_t end = 0;              // where the block's data ends
};

// The block whose six counts start at `header`, with transition times of `time_size` bytes (4 or
// 8). Nothing when a count, time, index or type record lies past the data, when an index names
// no type, or for another time size.
std::optional<TzifBlock> read_tzif_block(std::span<const std::uint8_t> data, std::uint64_t header, int time_size);

// Each type index replaced by that type's offset; nothing when an index names no type.
std::optional<std::vector<std::int32_t>> collect_transition_offsets(std::vector<std::uint8_t> indices,
                                                                    std::span<const std::int32_t> type_offsets);

// The offset in seconds at `unix_seconds` that the file's data gives: the 8-byte block of a
// version 2 or later file when one reads, else the first block; 0 when none does.
std::int32_t tzif_offset_at(std::span<const std::uint8_t> data, std::int64_t unix_seconds);

} // namespace quillon::results
