#pragma once
// Decoding a texture store's files ahead of their loads, on worker threads, a bounded window of
// them at a time. The store is touched on its owner's thread only: the files are found there and
// the images are adopted there, when their loads come; a worker holds nothing but the file it
// decodes and the promise of its image. Each decode runs once, on the first thread to claim it:
// a worker, or the owner when its load comes before any worker took it up.

#include "platform/sys/worker_pool.hpp"
#include "sablemere/render/texture.hpp"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace sablemere::render {

struct PrefetchLimits {
    // Decodes started and not yet taken.
    std::size_t files = 4;
    // Another decode starts while the RGBA the headers of those in the window announce stays below
    // this (one always may into an empty window); a file whose header tells nothing counts as the
    // largest image a decoder accepts.
    std::uint64_t bytes = 128ull << 20;
};

class TexturePrefetch {
public:
    TexturePrefetch(lumo::sys::WorkerPool& pool, PrefetchLimits limits) : pool_(&pool), limits_(limits) {}
    // Returns at once, taking nothing: a decode not started yet is never run, a running one
    // finishes on its worker and its image is dropped there.
    ~TexturePrefetch();
    TexturePrefetch(const TexturePrefetch&) = delete;
    TexturePrefetch& operator=(const TexturePrefetch&) = delete;

    // Whether the limits let another decode start.
    [[nodiscard]] bool has_room() const;
    [[nodiscard]] bool holds(std::string_view name) const;

    // Finds the name's file in the store and queues its decode.
    void start(TextureStore& store, std::string name);
    // The name's image, decoded here when no worker has begun it yet, else waited for, then
    // adopted by the store as its load would have taken it; none when no decode of the name was
    // started. A decode that threw throws here.
    std::optional<TexturePtr> take(TextureStore& store, std::string_view name);

private:
    // What the owner and the job share.
    struct Decode {
        TextureFile file;
        std::atomic<bool> claimed{false};
        std::promise<TexturePtr> image;  // set by a worker that claimed it
    };
    struct Pending {
        std::string name;
        std::uint64_t bytes = 0;  // as counted against the limit
        std::shared_ptr<Decode> decode;
        std::future<TexturePtr> image;
    };

    lumo::sys::WorkerPool* pool_;
    PrefetchLimits limits_;
    std::deque<Pending> window_;  // in the order started
    std::uint64_t bytes_ = 0;
};

} // namespace sablemere::render
