#include "src/ctl/quit.hpp"

#include "src/ctl/app.hpp"
#include "src/ctl/renderer_process.hpp"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <system_error>
#include <thread>

namespace lumo::ctl {

void quit_application(App& app, QuitSleep sleep) {
    (void)send(app, Command{Command::Quit{}});
    if (!sleep) sleep = [](std::chrono::milliseconds delay) { std::this_thread::sleep_for(delay); };
    // The thread keeps the application alive until it has asked for the exit.
    try {
        std::thread([handle = app.shared_from_this(), sleep = std::move(sleep)] {
            sleep(quit_delay);
            handle->host().request_exit(0);
        }).detach();
    } catch (const std::system_error&) {
        std::fputs("failed to spawn thread\n", stderr);
        std::abort();
    }
}

} // namespace lumo::ctl
