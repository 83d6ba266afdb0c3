#pragma once
// The renderer child process: started on demand, fed command lines on its standard input,
// restarted, and stopped when the application exits. Every command for the renderer goes
// through send(); only the setting lines after a start and the `quit` before a stop are written
// straight to a child.

#include "platform/sys/error.hpp"
#include "src/protocol/command.hpp"

#include <chrono>
#include <string_view>

namespace lumo::ctl {

class App;
struct RunningChild;

// A renderer that takes no input for this long is taken for hung: it is killed.
inline constexpr std::chrono::seconds write_deadline{2};

inline constexpr std::string_view not_running_text = "壁纸进程未运行";
inline constexpr std::string_view not_responding_text = "壁纸进程无响应";

// Starts a renderer when none runs, then writes the command to it (or hands its line to the
// App's recorder, when it has one).
Result<void> send(App& app, const Command& command);

// Makes sure a live renderer is in the child slot: reaps an ended one and starts a new one, which
// gets the 21 setting lines before anything else. A failed start leaves the slot empty, with the
// system's error text; after the exit handler ran it starts nothing.
Result<void> ensure_running(App& app);

// One command line to the child, under its stdin lock. The caller holds the child-slot lock. A
// child that takes no input until the deadline is killed and reaped (the next send starts a new
// one) and the result is "壁纸进程无响应"; any other failure is the system's text.
Result<void> write_command(RunningChild& running, const Command& command);

// Whether the last kept event is a `status` that says playing.
bool is_playing(App& app);

// Stops the renderer (`quit`, then killed after at most 650 ms), forgets the last event and
// restores playback, whose `load` starts the new renderer.
Result<void> restart(App& app);

// The application host's exit: the renderer gets `quit`, is killed at once and waited for, and
// no renderer is started again.
void on_exit(App& app);

} // namespace lumo::ctl
