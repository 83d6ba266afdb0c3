#pragma once
// Both library loads spread their per-set file work over a few threads the same way: the
// items cut into consecutive chunks, one thread per chunk, every thread joined before the
// result is known.

#include "platform/sys/error.hpp"

#include <cstddef>
#include <functional>

namespace lumo::library {

// The processor count, at most 8; 1 when the system reports none.
unsigned scan_threads();

// ⌈count / threads⌉: the chunk size that gives no more chunks than threads.
std::size_t chunk_size(std::size_t count, unsigned threads);

// Calls work(first, size) for the consecutive chunks of `chunk` items (a `chunk` of 0 counts as
// 1) out of `count`, each on a std::jthread of its own; none when `count` is 0. Returns once
// every started thread has ended. A thread that cannot be started, or a call that ends by an
// exception, gives the error with the reason (the exception's what()); the items are then only
// partly worked and must not be used.
Result<void> run_chunks(std::size_t count, std::size_t chunk,
                        const std::function<void(std::size_t first, std::size_t size)>& work);

} // namespace lumo::library
