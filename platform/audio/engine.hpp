#pragma once
// The audio engine: a mixer on an output. Sounds play from shared memory buffers or stream from
// files; every change is a command the mixer takes without waiting.

#include "platform/audio/output.hpp"
#include "platform/audio/sound.hpp"
#include "platform/audio/stream_source.hpp"
#include "platform/sys/error.hpp"

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

namespace lumo::audio {

// A file opened for streaming, not yet playing.
class StreamingSound {
public:
    // Fails when the file cannot be opened or holds no decodable audio.
    static Result<StreamingSound> open(const std::filesystem::path& path);

private:
    friend class Engine;
    explicit StreamingSound(std::unique_ptr<StreamSource> source) : source_(std::move(source)) {}
    std::unique_ptr<StreamSource> source_;
};

class Engine {
public:
    // Starts mixing on `output`; fails when the output cannot start.
    static Result<std::unique_ptr<Engine>> start(std::unique_ptr<Output> output);

    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;
    // Stops the output and destroys every sound; handles left over then do nothing.
    ~Engine();

    const std::string& name() const { return name_; }

    // Refused when max_sounds sounds play already or the mixer has stopped taking commands.
    Result<SoundHandle> play(SoundData data, const PlaySettings& settings);
    Result<SoundHandle> play(StreamingSound sound, const PlaySettings& settings);

    // Sounds started and not yet over.
    std::size_t sound_count() const;

private:
    Engine() = default;

    std::string name_;
    std::unique_ptr<Mixer> mixer_;
    std::unique_ptr<Output> output_;
    std::shared_ptr<detail::Control> control_;
};

namespace detail {

// The program's side of the mixer's queues, shared by the engine and its handles. Every call
// takes a lock of the program's own; the mixer never takes it.
class Control {
public:
    Control(Mixer& mixer, Output& output) : mixer_(&mixer), output_(&output) {}

    // False when the engine is gone or the queue is full.
    bool send(const Command& command);
    // Sends a play unless max_sounds sounds are live; the voice is the mixer's from then on.
    Result<void> play(std::unique_ptr<Voice> voice);
    std::uint64_t next_id();
    std::size_t live();
    // The engine is going: later sends do nothing, and what the mixer handed back is destroyed.
    void close();

private:
    void reap_locked();

    std::mutex mutex_;
    Mixer* mixer_;
    Output* output_;
    std::uint64_t last_id_ = 0;
    std::size_t live_ = 0;  // sent to the mixer and not yet handed back
};

} // namespace detail

} // namespace lumo::audio
