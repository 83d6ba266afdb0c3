#pragma once
// Splitting one pure per-pixel job over a few threads that are joined before returning.

#include <algorithm>
#include <cstddef>
#include <thread>
#include <vector>

namespace quillon {

// Calls job(begin, end) on disjoint ranges covering 0 .. count, in up to eight threads (the
// calling one included); ranges smaller than min_chunk are not split off.
template <class Job>
void parallel_ranges(std::size_t count, std::size_t min_chunk, const Job& job) {
    const std::size_t hardware = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t parts = std::clamp<std::size_t>(count / std::max<std::size_t>(min_chunk, 1), 1,
                                                      std::min<std::size_t>(hardware, 8));
    if (parts <= 1) {
        job(std::size_t{0}, count);
        return;
    }
    std::vector<std::jthread> workers;
    workers.reserve(parts - 1);
    const std::size_t step = (count + parts - 1) / parts;
    for (std::size_t p = 1; p < parts; ++p) {
        const std::size_t begin = std::min(count, p * step), end = std::min(count, begin + step);
        if (begin < end) workers.emplace_back([&job, begin, end] { job(begin, end); });
    }
    job(std::size_t{0}, std::min(count, step));
}

} // namespace quillon
