#pragma once
// A sound streamed from a file: a decoder thread fills a ring of chunks that the mixer empties.
// The mixer never waits for it: an empty ring is silence that does not move the position. A seek
// starts a new generation of chunks; the mixer drops what is left of older ones.

#include "platform/audio/audio_reader.hpp"

#include <array>
#include <atomic>
#include <cstdint>
#include <thread>

namespace lumo::audio {

struct StreamChunk {
    static constexpr std::size_t capacity = 1024;  // frames
    std::uint64_t generation = 0;
    std::int64_t first_frame = 0;  // at the engine rate, from the start of the file
    std::uint32_t frames = 0;
    bool end = false;  // nothing follows in this generation
    std::array<float, capacity * 2> data{};
};

class StreamSource {
public:
    // About 3 s at normal speed, 0.2 s at the fastest rate.
    static constexpr std::size_t ring_chunks = 128;

    explicit StreamSource(AudioReader reader);
    StreamSource(const StreamSource&) = delete;
    StreamSource& operator=(const StreamSource&) = delete;
    ~StreamSource();

    // Asks for the chunks from `seconds` on (on `loop`, the file again after its end); the
    // returned generation labels them. Called by the program before the first play and by the
    // mixer for every seek.
    std::uint64_t request(double seconds, bool loop);

    // Consumer side (the mixer): the oldest chunk, or null when the ring is empty; release it
    // once read.
    const StreamChunk* front() const;
    void release();

private:
    void run(std::stop_token stop);
    bool produce(std::uint64_t generation, bool& ended);

    AudioReader reader_;
    std::array<StreamChunk, ring_chunks> chunks_;
    alignas(64) std::atomic<std::size_t> head_{0};
    alignas(64) std::atomic<std::size_t> tail_{0};
    std::atomic<std::uint64_t> wanted_{0};
    std::atomic<double> wanted_seconds_{0};
    std::atomic<bool> loop_{false};
    // Bumped by every release and request, so that a waiting decoder wakes.
    std::atomic<std::uint32_t> progress_{0};

    std::vector<float> pending_;  // decoded frames not yet in a chunk
    std::size_t pending_at_ = 0;
    std::int64_t next_frame_ = 0;
    bool broken_ = false;  // the last seek failed
    std::jthread thread_;
};

} // namespace lumo::audio
