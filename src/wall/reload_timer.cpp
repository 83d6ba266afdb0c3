/*
 * Sleeps on the started thread, not the caller's; the closure owns the proxy, so it outlives this
 * call.
 */
#include "src/wall/reload_timer.hpp"

#include <chrono>
#include <thread>

namespace lumo::wall {

Result<void> start_reload_timer(WallProxy proxy, const ThreadStarter& start) {
    return start([proxy = std::move(proxy)] {
        std::this_thread::sleep_for(std::chrono::seconds(3));
        proxy.post(Command(Command::Reload{}));
    });
}

} // namespace lumo::wall
