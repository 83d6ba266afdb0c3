/*
 * Starts a callable on a detached thread and turns a std::system_error from the start into an
 * error value.
 */
#include "src/wall/thread_starter.hpp"

#include <system_error>
#include <thread>

namespace lumo::wall {

Result<void> start_detached_thread(std::function<void()> body) {
    try {
        std::thread(std::move(body)).detach();
    } catch (const std::system_error& e) {
        return fail(e.code().message());
    }
    return {};
}

} // namespace lumo::wall
