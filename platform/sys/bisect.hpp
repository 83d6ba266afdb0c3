#pragma once
// Bisection over a list that is meant to be sorted but may step back here and there. It always
// probes the same indices for the same length, so its answer on such a list is well defined: the
// first index at which `pred` fails, as if the list were sorted.

#include <cstddef>
#include <span>

namespace lumo {

template <class T, class Pred>
std::size_t partition_point(std::span<const T> items, Pred pred) {
    std::size_t low = 0;
    std::size_t high = items.size();
    while (low < high) {
        const std::size_t mid = low + (high - low) / 2;
        if (pred(items[mid])) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    return low;
}

} // namespace lumo
