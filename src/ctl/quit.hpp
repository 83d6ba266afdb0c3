#pragma once
// Quitting the whole application: the renderer is told to quit, and the application exits a
// moment later, from a thread of its own, so that the caller (a page command, the tray, the
// window's close button) returns and the page gets its reply first.

#include <chrono>
#include <functional>

namespace lumo::ctl {

class App;

// Long enough for the renderer to take its `quit` and for a reply to reach the page.
inline constexpr std::chrono::milliseconds quit_delay{300};

// How the exit thread waits; tests hand in their own.
using QuitSleep = std::function<void(std::chrono::milliseconds)>;

// Sends `quit` (a failure is ignored: there may be no renderer to start), then starts a thread
// that waits `quit_delay` and asks the host to exit with 0; returns at once. A thread that cannot
// be started stops the program: the application could never end otherwise.
void quit_application(App& app, QuitSleep sleep = {});

} // namespace lumo::ctl
