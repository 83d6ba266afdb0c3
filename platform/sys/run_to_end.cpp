/*
 * Starts a child, drains its two output pipes with poll until both have ended, then checks again
 * and again for its exit. One deadline, counted from before the spawn, holds for both loops;
 * whichever finds it passed kills the child and returns what was collected.
 */
#include "platform/sys/run_to_end.hpp"

#include <fmt/format.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

namespace lumo::sys {
namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds left until the deadline, rounded up so that a poll never spins at zero.
int millis_left(Clock::time_point deadline) {
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) return 0;
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    // The cap keeps the value within int; a longer deadline only means another round, since the
    // caller asks again.
    return static_cast<int>(std::min<long long>(ms, 1'000'000));
}

void keep(std::string& text, bool& truncated, const char* data, std::size_t size, std::size_t cap) {
    // The inner min keeps the unsigned subtraction from wrapping. With cap 10, 8 bytes held and 5
    // new ones, room is 2, so two bytes are kept and the text is marked truncated.
    const std::size_t room = cap - std::min(cap, text.size());
    const std::size_t taken = std::min(room, size);
    text.append(data, taken);
    if (taken < size) truncated = true;
}

} // namespace

Result<RunOutput> run_to_end(const std::vector<std::string>& argv, const RunLimits& limits) {
    const auto deadline = Clock::now() + limits.deadline;
    auto spawned = ChildProcess::spawn(SpawnRequest{.argv = argv,
                                                    .stdin_stream = ChildStream::Null,
                                                    .stdout_stream = ChildStream::Pipe,
                                                    .stderr_stream = ChildStream::Pipe});
    if (!spawned) return std::unexpected(std::move(spawned.error()));
    ChildProcess child = std::move(*spawned);

    RunOutput output;
    UniqueFd* pipes[2] = {&child.stdout_pipe(), &child.stderr_pipe()};
    std::string* texts[2] = {&output.out, &output.err};
    bool* truncated[2] = {&output.out_truncated, &output.err_truncated};
    char buffer[65536];

    while (pipes[0]->valid() || pipes[1]->valid()) {
        const int wait_ms = millis_left(deadline);
        // Checked before each poll, so a child that prints without pause is still stopped; a poll
        // that times out also ends up here.
        if (wait_ms == 0) {
            output.timed_out = true;
            output.status = child.kill();
            return output;
        }
        pollfd fds[2];
        nfds_t count = 0;
        int which[2];
        for (int i = 0; i < 2; ++i) {
            if (!pipes[i]->valid()) continue;
            fds[count] = pollfd{pipes[i]->get(), POLLIN, 0};
            // fds holds only the open pipes, so its index can differ from the stream's: with
            // stdout closed, fds[0] is stderr and which[0] is 1.
            which[count++] = i;
        }
        const int ready = ::poll(fds, count, wait_ms);
        if (ready < 0) {
            if (errno == EINTR) continue;
            // Saved first, as killing the child may change errno.
            const int err = errno;
            child.kill();
            return fail(fmt::format("读取子进程 {} 的输出失败: {}", argv[0], std::strerror(err)));
        }
        for (nfds_t k = 0; k < count; ++k) {
            // Any event leads to a read, not only POLLIN: a hang-up can come alone, and the read
            // then returns 0.
            if (fds[k].revents == 0) continue;
            const int i = which[k];
            const ssize_t n = ::read(pipes[i]->get(), buffer, sizeof buffer);
            if (n > 0) {
                keep(*texts[i], *truncated[i], buffer, static_cast<std::size_t>(n), limits.max_bytes);
            } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                // End of stream or a lasting error closes the pipe, which takes it out of the next
                // poll and lets the outer loop end.
                pipes[i]->reset();
            }
        }
    }

    // Both streams ended; the child normally exits at once, but one that closed them and went
    // on running is still held to the deadline.
    for (;;) {
        auto done = child.try_wait();
        if (!done) return std::unexpected(std::move(done.error()));
        if (*done) {
            output.status = **done;
            return output;
        }
        if (millis_left(deadline) == 0) {
            output.timed_out = true;
            output.status = child.kill();
            return output;
        }
        // The short pause keeps the wait from using a whole processor.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace lumo::sys
