#include "src/library/parallel_chunks.hpp"

#include <algorithm>
#include <exception>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace lumo::library {
namespace {

constexpr unsigned max_threads = 8;

} // namespace

unsigned scan_threads() {
    return std::clamp(std::thread::hardware_concurrency(), 1u, max_threads);
}

std::size_t chunk_size(std::size_t count, unsigned threads) {
    threads = std::max(threads, 1u);
    return (count + threads - 1) / threads;
}

Result<void> run_chunks(std::size_t count, std::size_t chunk,
                        const std::function<void(std::size_t first, std::size_t size)>& work) {
    if (count == 0) return {};
    chunk = std::max<std::size_t>(chunk, 1);
    const std::size_t workers = (count + chunk - 1) / chunk;
    // One slot per worker, written only by it and read after the join.
    std::vector<std::optional<std::string>> failures(workers);
    std::optional<std::string> start_failure;
    {
        std::vector<std::jthread> threads;
        threads.reserve(workers);
        for (std::size_t w = 0; w < workers; ++w) {
            const std::size_t first = w * chunk;
            const std::size_t size = std::min(chunk, count - first);
            try {
                threads.emplace_back([first, size, &work, &failure = failures[w]] {
                    try {
                        work(first, size);
                    } catch (const std::exception& e) {
                        failure = e.what();
                    } catch (...) {
                        failure = "unknown exception";
                    }
                });
            } catch (const std::system_error& e) {
                start_failure = e.what();
                break;
            }
        }
    }  // every started worker is joined here
    if (start_failure) return fail(*start_failure);
    for (const auto& failure : failures) {
        if (failure) return fail(*failure);
    }
    return {};
}

} // namespace lumo::library
