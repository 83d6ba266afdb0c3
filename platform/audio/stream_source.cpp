/*
 * Decodes a file ahead of playback on its own thread and hands the frames over in chunks through a
 * lock-free ring. request publishes a start place and raises a generation number; run notices the
 * new number, seeks the reader and calls produce until the ring is full, the sound ends or a newer
 * request comes. The consumer reads a chunk with front and then frees its slot with release, which
 * also signals the decoder through progress_.
 */
#include "platform/audio/stream_source.hpp"

#include "platform/audio/sound.hpp"

#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace lumo::audio {

StreamSource::StreamSource(AudioReader reader) : reader_(std::move(reader)) {
    // Started in the body, once the other members are initialised; thread_ is declared last, so it
    // is joined before the ring and the reader are destroyed.
    thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
    pthread_setname_np(thread_.native_handle(), "audio-stream");
}

StreamSource::~StreamSource() {
    thread_.request_stop();
    progress_.fetch_add(1);
    progress_.notify_all();
}

std::uint64_t StreamSource::request(double seconds, bool loop) {
    wanted_seconds_.store(seconds);
    loop_.store(loop);
    // Raised after the place and the loop flag are stored, so a decoder that sees the new number
    // reads values at least that new.
    const auto generation = wanted_.fetch_add(1) + 1;
    progress_.fetch_add(1);
    progress_.notify_all();
    return generation;
}

const StreamChunk* StreamSource::front() const {
    const auto tail = tail_.load(std::memory_order_relaxed);
    if (head_.load(std::memory_order_acquire) == tail) return nullptr;
    return &chunks_[tail % ring_chunks];
}

void StreamSource::release() {
    tail_.store(tail_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    progress_.fetch_add(1, std::memory_order_release);
    progress_.notify_one();
}

// Fills one chunk of `generation`; false when the ring is full. `ended` is set once the
// generation's end marker is in.
bool StreamSource::produce(std::uint64_t generation, bool& ended) {
    const auto head = head_.load(std::memory_order_relaxed);
    if (head - tail_.load(std::memory_order_acquire) == ring_chunks) return false;
    StreamChunk& chunk = chunks_[head % ring_chunks];
    chunk.generation = generation;
    chunk.first_frame = next_frame_;
    chunk.frames = 0;
    chunk.end = broken_;
    ended = broken_;
    while (!chunk.end && chunk.frames < StreamChunk::capacity) {
        if (pending_at_ == pending_.size()) {
            pending_.clear();
            pending_at_ = 0;
            auto more = reader_.read(pending_);
            if (!more || !*more) {
                // Without next_frame_ > 0, a file that gives no frames even after the rewind would
                // be rewound forever.
                if (more && loop_.load() && next_frame_ > 0 && reader_.seek(0)) {
                    next_frame_ = 0;
                    // A chunk has one first_frame, so it cannot span the seam: a 1500-frame file
                    // looped from its start gives chunks of 1024 and 476 frames, then one from
                    // frame 0.
                    if (chunk.frames > 0) break;  // the next chunk starts the file again
                    chunk.first_frame = 0;
                    continue;
                }
                // A decoder fault ends the sound as its end would.
                chunk.end = true;
                ended = true;
                break;
            }
        }
        const std::size_t take = std::min<std::size_t>(StreamChunk::capacity - chunk.frames, (pending_.size() - pending_at_) / 2);
        std::memcpy(chunk.data.data() + chunk.frames * 2, pending_.data() + pending_at_, take * 2 * sizeof(float));
        chunk.frames += static_cast<std::uint32_t>(take);
        pending_at_ += take * 2;
        next_frame_ += static_cast<std::int64_t>(take);
    }
    head_.store(head + 1, std::memory_order_release);
    return true;
}

void StreamSource::run(std::stop_token stop) {
    std::uint64_t generation = 0;
    bool ended = true;  // nothing to do before the first request
    while (!stop.stop_requested()) {
        // Read before the request and the ring are checked, so that a release or request arriving
        // later changes the value and the wait below returns at once.
        const auto seen = progress_.load(std::memory_order_acquire);
        const auto wanted = wanted_.load();
        if (wanted != generation) {
            generation = wanted;
            const double seconds = std::max(0.0, wanted_seconds_.load());
            pending_.clear();
            pending_at_ = 0;
            next_frame_ = std::llround(seconds * engine_rate);
            // An unseekable file ends the generation at once rather than playing the wrong part.
            broken_ = !reader_.seek(seconds).has_value();
            ended = false;
        }
        bool filled = false;
        while (!ended && wanted_.load() == generation && produce(generation, ended)) filled = true;
        if (ended || !filled) progress_.wait(seen);
    }
}

} // namespace lumo::audio
