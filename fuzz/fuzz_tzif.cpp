// Any bytes as a time-zone file: reading never goes past the data, and a block that reads has
// one offset per transition time.

#include "quillon/results/tzif.hpp"

#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    for (const int a : {4, 8}) {
        if (const auto block = quillon::results::read_tzif_block(bytes, 20, a)) {
            if (block->offsets.size() != block->times.size()) std::abort();
        }
    }
    for (const std::int64_t u : {INT64_MIN, std::int64_t{0}, std::int64_t{1'700'000'000}, INT64_MAX}) {
        (void)quillon::results::tzif_offset_at(bytes, u);
    }
    return 0;
}
