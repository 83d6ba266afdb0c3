#include "src/ctl/renderer_process.hpp"

#include "src/ctl/app.hpp"
#include "src/ctl/event_pump.hpp"
#include "src/ctl/playback_restore.hpp"
#include "src/ctl/renderer_start.hpp"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>

namespace lumo::ctl {
namespace {

using namespace std::chrono_literals;

// Kills the child unless it has ended, waits for it, and closes our ends of its pipes.
void stop(std::unique_ptr<RunningChild> running) {
    if (!running) return;
    running->child.kill();
    running.reset();
}

Result<std::string> renderer_program(App& app) {
    if (app.launch().program) return app.launch().program->string();
    std::error_code ec;
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return fail(ec.message());
    return self.string();
}

} // namespace

Result<void> ensure_running(App& app) {
    WallState& state = app.state();
    std::lock_guard slot_lock(state.child_lock);
    ChildSlot& slot = state.child;
    if (slot.closed) return fail(std::string(not_running_text));
    if (slot.running) {
        const auto exited = slot.running->child.has_exited();
        if (exited && !*exited && !slot.running->output_ended->load()) return {};
        stop(std::move(slot.running));
    }

    auto program = renderer_program(app);
    if (!program) return std::unexpected(std::move(program.error()));
    std::map<std::string, std::optional<std::string>> environment;
    {
        std::lock_guard settings_lock(state.settings_lock);
        environment = renderer_environment(state.settings);
    }
    // A renderer that dies while we write to it must be an error text, not our end.
    sys::ignore_sigpipe();
    auto spawned = sys::ChildProcess::spawn(sys::SpawnRequest{.argv = renderer_argv(*program, app.launch().control_args),
                                                              .stdin_stream = sys::ChildStream::Pipe,
                                                              .stdout_stream = sys::ChildStream::Pipe,
                                                              .stderr_stream = sys::ChildStream::Inherit,
                                                              .environment = std::move(environment)});
    if (!spawned) return fail(spawned.error().root());

    auto running = std::make_unique<RunningChild>(std::move(*spawned));

    Result<std::string> lines;
    {
        std::lock_guard settings_lock(state.settings_lock);
        lines = setting_lines(state.settings, ffmpeg_bins(app, state.settings));
    }
    // The setting lines go out in one write; a renderer that does not take them shows up at
    // the next command.
    if (lines) (void)sys::write_all_before(running->stdin.get(), *lines, std::chrono::steady_clock::now() + write_deadline);

    try {
        std::thread(event_pump, app.shared_from_this(), std::move(running->child.stdout_pipe()), running->output_ended,
                    running->stop_asked)
            .detach();
    } catch (const std::system_error& e) {
        stop(std::move(running));
        return fail(e.code().message());
    }
    slot.running = std::move(running);
    return {};
}

Result<void> write_command(RunningChild& running, const Command& command) {
    std::string line;
    line.reserve(128);
    if (auto encoded = command.serialize(line); !encoded) return std::unexpected(std::move(encoded.error()));
    line += '\n';

    std::lock_guard stdin_lock(running.stdin_lock);
    if (!running.stdin) return fail(std::strerror(EPIPE));
    auto written = sys::write_all_before(running.stdin.get(), line, std::chrono::steady_clock::now() + write_deadline);
    if (!written) return std::unexpected(std::move(written.error()));
    if (!*written) {
        // A renderer that stopped reading would otherwise hold every later send, and with it
        // the child-slot lock, forever. The next send starts a new one.
        running.stop_asked->store(true);
        running.child.kill();
        running.stdin.reset();
        return fail(std::string(not_responding_text));
    }
    return {};
}

Result<void> send(App& app, const Command& command) {
    if (app.recorder()) {
        std::string line;
        if (auto encoded = command.serialize(line); !encoded) return std::unexpected(std::move(encoded.error()));
        app.recorder()(line);
        return {};
    }
    if (auto started = ensure_running(app); !started) return started;
    std::lock_guard slot_lock(app.state().child_lock);
    if (!app.state().child.running) return fail(std::string(not_running_text));
    return write_command(*app.state().child.running, command);
}

bool is_playing(App& app) {
    std::lock_guard lock(app.state().last_event_lock);
    const auto& last = app.state().last_event;
    const auto* status = last ? last->get_if<Event::Status>() : nullptr;
    return status != nullptr && status->playing;
}

Result<void> restart(App& app) {
    WallState& state = app.state();
    {
        std::lock_guard slot_lock(state.child_lock);
        if (state.child.running) {
            state.child.running->stop_asked->store(true);
            (void)write_command(*state.child.running, Command::Quit{});
        }
    }
    std::this_thread::sleep_for(150ms);
    {
        std::lock_guard slot_lock(state.child_lock);
        if (auto running = std::move(state.child.running)) {
            for (int test = 0; test < 10; ++test) {
                const auto exited = running->child.has_exited();
                if (!exited || *exited) break;
                std::this_thread::sleep_for(50ms);
            }
            stop(std::move(running));
        }
    }
    {
        std::lock_guard lock(state.last_event_lock);
        state.last_event.reset();
    }
    if (auto restored = restore_playback(app); !restored) return std::unexpected(std::move(restored.error()));
    return {};
}

void on_exit(App& app) {
    WallState& state = app.state();
    std::lock_guard slot_lock(state.child_lock);
    // Closed first: a pump advancing the playlist right now must not start a renderer that
    // would outlive us.
    state.child.closed = true;
    auto running = std::move(state.child.running);
    if (!running) return;
    running->stop_asked->store(true);
    (void)write_command(*running, Command::Quit{});
    stop(std::move(running));
}

} // namespace lumo::ctl
