#pragma once
// Tempo change with the pitch kept, through SoundTouch: the whole-buffer form and the streaming
// form it is built on, which is fed and drained in exactly the same blocks so that both give
// the same samples.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

struct StHandle;

namespace lumo::soundtouch {

// SoundTouch is fed this many stereo frames at a time and drained after every block.
inline constexpr std::size_t block_frames = 8192;
inline constexpr std::size_t block_samples = block_frames * 2;

class TempoStream {
public:
    TempoStream(std::uint32_t sample_rate, double tempo);
    TempoStream(const TempoStream&) = delete;
    TempoStream& operator=(const TempoStream&) = delete;
    ~TempoStream();

    // One block of interleaved stereo samples (block_samples of them, fewer only for the last
    // block); what SoundTouch has ready is appended to `out`.
    void put(std::span<const float> samples, std::vector<float>& out);
    // Flushes what SoundTouch still holds into `out`.
    void finish(std::vector<float>& out);

private:
    void drain(std::vector<float>& out);

    StHandle* handle_;
    std::vector<float> scratch_;
};

// `count` interleaved stereo samples at `sample_rate` played `tempo` times as fast.
std::vector<float> process_tempo(const float* samples, std::size_t count, std::uint32_t sample_rate, double tempo);

} // namespace lumo::soundtouch
