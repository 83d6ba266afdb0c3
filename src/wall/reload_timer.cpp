#include "src/wall/reload_timer.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

namespace lumo::wall {

void start_reload_timer(WallProxy proxy) {
    try {
        std::thread([proxy = std::move(proxy)] {
            std::this_thread::sleep_for(std::chrono::seconds(3));
            proxy.post(Command(Command::Reload{}));
        }).detach();
    } catch (const std::system_error&) {
        std::fputs("failed to spawn thread\n", stderr);
        std::abort();
    }
}

} // namespace lumo::wall
