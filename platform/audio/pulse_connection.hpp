#pragma once
// A connection to the PulseAudio server (or PipeWire's PulseAudio server): a threaded main loop
// and a context, connected within a time limit and never spawning a server of its own. Every
// use of the context happens with the loop's lock held (PulseLock).

#include "platform/sys/error.hpp"

#include <pulse/pulseaudio.h>

#include <chrono>
#include <memory>
#include <string>

namespace lumo::audio {

// How long the server may take to answer a connection or a query before it counts as absent.
inline constexpr std::chrono::seconds server_answer_time{2};

class PulseConnection {
public:
    // Connects to the server the environment names (PULSE_SERVER, else the user's own); fails
    // when none answers within `timeout`.
    static Result<std::unique_ptr<PulseConnection>> connect(const std::string& client_name, std::chrono::milliseconds timeout);

    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;
    ~PulseConnection();

    pa_threaded_mainloop* loop() const { return loop_; }
    pa_context* context() const { return context_; }
    // False once the server went away. Lock held.
    bool alive() const;
    // Waits (lock held) until the operation is done, the connection is lost or the deadline
    // passes; true when it completed. The operation is released either way.
    bool finish(pa_operation* operation, std::chrono::steady_clock::time_point deadline);
    // Called on the loop's thread when the connection is lost.
    void on_lost(void (*callback)(void*), void* user);
    // The server's last error, as text. Lock held.
    std::string error_text() const;

private:
    PulseConnection() = default;
    static void state_changed(pa_context* context, void* self);

    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    void (*lost_)(void*) = nullptr;
    void* lost_user_ = nullptr;
    bool ready_ = false;
};

// Holds the loop's lock for a scope.
class PulseLock {
public:
    explicit PulseLock(pa_threaded_mainloop* loop) : loop_(loop) { pa_threaded_mainloop_lock(loop_); }
    PulseLock(const PulseLock&) = delete;
    PulseLock& operator=(const PulseLock&) = delete;
    ~PulseLock() { pa_threaded_mainloop_unlock(loop_); }

private:
    pa_threaded_mainloop* loop_;
};

} // namespace lumo::audio
