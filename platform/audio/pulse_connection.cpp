/*
 * Opens a context on a threaded main loop and waits by polling: connect and finish look at a
 * state, drop the lock for a millisecond through nap and look again until success, failure or the
 * deadline. Meanwhile the loop's thread runs state_changed, which notes readiness and reports a
 * later loss. The destructor undoes the setup from whatever step connect reached.
 */
#include "platform/audio/pulse_connection.hpp"

#include <fmt/format.h>

#include <thread>

namespace lumo::audio {

namespace {
// The loop's lock is dropped between looks, so its thread can run the callbacks meanwhile.
void nap(pa_threaded_mainloop* loop) {
    pa_threaded_mainloop_unlock(loop);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    pa_threaded_mainloop_lock(loop);
}
} // namespace

void PulseConnection::state_changed(pa_context* context, void* self) {
    auto* connection = static_cast<PulseConnection*>(self);
    const auto state = pa_context_get_state(context);
    if (state == PA_CONTEXT_READY) connection->ready_ = true;
    // Only a loss after READY is reported here; a failure before it is what connect returns as its
    // error.
    if (!PA_CONTEXT_IS_GOOD(state) && connection->ready_ && connection->lost_ != nullptr) {
        connection->lost_(connection->lost_user_);
    }
    pa_threaded_mainloop_signal(connection->loop_, 0);
}

Result<std::unique_ptr<PulseConnection>> PulseConnection::connect(const std::string& client_name,
                                                                  std::chrono::milliseconds timeout) {
    std::unique_ptr<PulseConnection> c(new PulseConnection());
    c->loop_ = pa_threaded_mainloop_new();
    if (c->loop_ == nullptr) return fail("cannot create the PulseAudio main loop");
    c->context_ = pa_context_new(pa_threaded_mainloop_get_api(c->loop_), client_name.c_str());
    if (c->context_ == nullptr) return fail("cannot create a PulseAudio context");
    pa_context_set_state_callback(c->context_, &PulseConnection::state_changed, c.get());
    // A renderer must never start a sound server of its own: no server means silence.
    if (pa_context_connect(c->context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        return fail(fmt::format("cannot connect to the sound server: {}", pa_strerror(pa_context_errno(c->context_))));
    }
    // Until the loop's thread starts, nothing else touches the context, so the calls above need no
    // lock.
    if (pa_threaded_mainloop_start(c->loop_) < 0) return fail("cannot start the PulseAudio main loop");
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Declared after c, so a failing return unlocks before c's destructor stops the loop.
    const PulseLock lock(c->loop_);
    while (true) {
        const auto state = pa_context_get_state(c->context_);
        if (state == PA_CONTEXT_READY) break;
        if (!PA_CONTEXT_IS_GOOD(state)) {
            return fail(fmt::format("cannot connect to the sound server: {}", pa_strerror(pa_context_errno(c->context_))));
        }
        if (std::chrono::steady_clock::now() >= deadline) return fail("the sound server does not answer");
        nap(c->loop_);
    }
    return c;
}

PulseConnection::~PulseConnection() {
    if (loop_ == nullptr) return;
    if (context_ != nullptr) {
        {
            const PulseLock lock(loop_);
            // With the callback gone, the disconnect below is not mistaken for a lost connection.
            pa_context_set_state_callback(context_, nullptr, nullptr);
            pa_context_set_subscribe_callback(context_, nullptr, nullptr);
            pa_context_disconnect(context_);
        }
        // Stopping waits for the loop's thread to end, so the lock must be free by now; the
        // context is released only after that thread can no longer use it.
        pa_threaded_mainloop_stop(loop_);
        pa_context_unref(context_);
    } else {
        pa_threaded_mainloop_stop(loop_);
    }
    pa_threaded_mainloop_free(loop_);
}

bool PulseConnection::alive() const { return PA_CONTEXT_IS_GOOD(pa_context_get_state(context_)); }

bool PulseConnection::finish(pa_operation* operation, std::chrono::steady_clock::time_point deadline) {
    if (operation == nullptr) return false;
    bool done = false;
    while (true) {
        const auto state = pa_operation_get_state(operation);
        if (state != PA_OPERATION_RUNNING) {
            done = state == PA_OPERATION_DONE;
            break;
        }
        if (!alive() || std::chrono::steady_clock::now() >= deadline) {
            // Cancelling keeps the callback from running later with user data that the caller may
            // already have let go.
            pa_operation_cancel(operation);
            break;
        }
        nap(loop_);
    }
    pa_operation_unref(operation);
    return done;
}

// The callback runs with the loop's lock held and must not destroy the connection, since the loop
// cannot be stopped from its own thread.
void PulseConnection::on_lost(void (*callback)(void*), void* user) {
    lost_ = callback;
    lost_user_ = user;
}

std::string PulseConnection::error_text() const { return pa_strerror(pa_context_errno(context_)); }

} // namespace lumo::audio
