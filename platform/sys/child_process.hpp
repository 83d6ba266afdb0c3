#pragma once
// Child processes: a program started from an argument vector (never through a shell, so no
// name or path is ever read as shell syntax), with each standard stream a pipe to us, /dev/null
// or our own. Every other descriptor is closed in the child, and pipes are close-on-exec on our
// side, so one child never holds another's pipe open. The child starts with default signal
// dispositions and an empty signal mask whatever ours are.
//
// The owner kills and reaps the child when it goes away: no zombie and no orphan outlives it.
// Short programs that are run to their end go through run_to_end (run_to_end.hpp); long-lived
// children (a stream of frames on standard output, a peer speaking over standard input and
// output) keep the ChildProcess and read or write its pipes themselves.

#include "platform/sys/error.hpp"
#include "platform/sys/unique_fd.hpp"

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumo::sys {

enum class ChildStream {
    Null,    // /dev/null
    Pipe,    // a pipe whose other end the ChildProcess holds
    Inherit, // the same descriptor as ours
};

struct SpawnRequest {
    // argv[0] is the program: a name looked up on PATH, or a path when it holds a "/".
    std::vector<std::string> argv;
    ChildStream stdin_stream = ChildStream::Null;
    ChildStream stdout_stream = ChildStream::Pipe;
    ChildStream stderr_stream = ChildStream::Pipe;
    // Changes to our environment for the child: a variable set to a value, or removed (none).
    // Empty: the child inherits ours as it is.
    std::map<std::string, std::optional<std::string>> environment = {};
    // A process group of its own: a signal to ours (a terminal's Ctrl-C) does not reach it.
    bool own_process_group = false;
};

struct ExitStatus {
    int code = 0;   // the exit code when the child exited
    int signal = 0; // the signal that ended it, 0 when it exited
    [[nodiscard]] bool success() const { return signal == 0 && code == 0; }
    friend bool operator==(const ExitStatus&, const ExitStatus&) = default;
};

class ChildProcess {
public:
    // Fails when the program cannot be found or run (the message names it).
    static Result<ChildProcess> spawn(const SpawnRequest& request);

    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    // Kills and reaps a child that has not been reaped yet.
    ~ChildProcess();

    [[nodiscard]] pid_t pid() const { return pid_; }
    // Our ends of the pipes; invalid for a stream that is not a pipe. Closing the standard input
    // end (reset()) gives the child its end of file; taking an end moves it out.
    UniqueFd& stdin_pipe() { return stdin_; }
    UniqueFd& stdout_pipe() { return stdout_; }
    UniqueFd& stderr_pipe() { return stderr_; }

    // Whether the child has ended, without reaping it: the pid stays ours (never reused by
    // another process) until wait, try_wait or kill reaps it.
    [[nodiscard]] Result<bool> has_exited() const;
    // Reaps the child when it has ended; none while it runs.
    Result<std::optional<ExitStatus>> try_wait();
    // Waits for the end and reaps.
    Result<ExitStatus> wait();
    // Sends SIGKILL (unless already ended) and reaps; the status it ended with.
    ExitStatus kill();

    // Whether the child has been reaped (its status is known).
    [[nodiscard]] bool reaped() const { return status_.has_value(); }

private:
    ChildProcess() = default;
    void release_process();

    pid_t pid_ = -1;
    std::optional<ExitStatus> status_;
    UniqueFd stdin_, stdout_, stderr_;
};

// Makes a write to a pipe whose reader has gone an EPIPE error instead of the end of this
// process. Children still start with SIGPIPE at its default. Safe to call from any thread, any
// number of times.
void ignore_sigpipe();

// Writes all of `bytes` to `fd` (made non-blocking here), looping over partial writes and waiting
// for room at most until `deadline`. True when everything was written, false when the deadline
// passed first (some bytes may have gone out); an error holds the system's text alone.
Result<bool> write_all_before(int fd, std::string_view bytes, std::chrono::steady_clock::time_point deadline);

} // namespace lumo::sys
