#pragma once
// The mixer: the voices that play, changed only by commands that arrive through a bounded
// lock-free queue and mixed block by block on the output's real-time thread. Nothing on that
// thread waits, allocates or frees: finished voices go back through a second queue to be
// destroyed by the program.

#include "platform/audio/spsc_ring.hpp"
#include "platform/audio/voice.hpp"

#include <array>
#include <cstdint>
#include <span>

namespace lumo::audio {

struct Command {
    enum class Kind : std::uint8_t { Play, Stop, Pause, Resume, Seek, Gain, Rate, Pan };
    Kind kind = Kind::Stop;
    std::uint64_t id = 0;
    double value = 0;
    double seconds = 0;  // the transition
    std::uint64_t generation = 0;  // Seek of a stream: the chunks asked for
    Voice* voice = nullptr;  // Play only
};

class Mixer {
public:
    static constexpr std::size_t queue_size = 1024;

    Mixer() = default;
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;
    ~Mixer();

    // Program side (one thread at a time). False when the queue is full.
    bool send(const Command& command) { return commands_.push(command); }
    // A finished voice to destroy, or null.
    Voice* take_finished();

    // Output side: applies the waiting commands and writes the next block (interleaved stereo)
    // that begins to be heard at `block_start_ns` (steady clock).
    void render(std::span<float> out, std::int64_t block_start_ns);
    // True while nothing needs mixing: no voice plays (every one paused, or none) and no command
    // waits. The output may then sleep until woken.
    bool idle() const;

private:
    void apply(const Command& command);
    Voice* find(std::uint64_t id);
    void retire(std::size_t slot);

    SpscRing<Command, queue_size> commands_;
    SpscRing<Voice*, 2 * queue_size> finished_;  // more than every voice there can be
    std::array<Voice*, max_sounds> voices_{};
    std::size_t count_ = 0;
    // Voices that ended while the finished queue was full; handed back at the next block.
    std::array<Voice*, max_sounds> stuck_{};
    std::size_t stuck_count_ = 0;
};

} // namespace lumo::audio
