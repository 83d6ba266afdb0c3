#include "platform/sys/child_process.hpp"
#include "platform/sys/run_to_end.hpp"

#include "tools/testing/scoped_env.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using lumo::sys::ChildProcess;
using lumo::sys::ChildStream;
using lumo::sys::ExitStatus;
using lumo::sys::RunLimits;
using lumo::sys::run_to_end;
using lumo::sys::SpawnRequest;
using lumo::sys::write_all_before;

std::vector<std::string> sh(const std::string& script) { return {"sh", "-c", script}; }

// What a finished run reports, stream by stream; the child scripts are the test's own.
TEST(RunToEnd, ReportsOutputErrorsAndHowTheChildEnded) {
    struct Case {
        const char* name;
        std::vector<std::string> argv;
        std::size_t cap;
        std::string out;
        std::string err;
        bool err_truncated;
        ExitStatus status;
    };
    const std::vector<Case> cases = {
        {"exit code", sh("printf out; printf err >&2; exit 3"), 1024, "out", "err", false, {3, 0}},
        {"signal", sh("printf before; kill -TERM $$"), 1024, "before", "", false, {0, SIGTERM}},
        // A child that fills standard error before it writes a byte of output must not hang:
        // both pipes are drained at once and the surplus is dropped, not left in the pipe.
        {"1 MiB of errors first", sh("head -c 1048576 /dev/zero >&2; printf done"), 4096, "done",
         std::string(4096, '\0'), true, {0, 0}},
        // Arguments reach the program as they are: nothing is read as shell syntax.
        {"no shell", {"printf", "%s|", "a b", "$(echo x)", ";", "*"}, 1024, "a b|$(echo x)|;|*|", "", false, {0, 0}},
        // Standard input is /dev/null: a reader of it ends at once instead of waiting on ours.
        {"stdin is empty", {"cat"}, 1024, "", "", false, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto run = run_to_end(c.argv, RunLimits{.max_bytes = c.cap, .deadline = 10s});
        ASSERT_TRUE(run.has_value()) << run.error().message();
        EXPECT_EQ(run->out, c.out);
        EXPECT_EQ(run->err, c.err);
        EXPECT_FALSE(run->out_truncated);
        EXPECT_EQ(run->err_truncated, c.err_truncated);
        EXPECT_FALSE(run->timed_out);
        EXPECT_EQ(run->status, c.status);
    }
}

// A child past the deadline is killed and reaped, whether it still writes or has closed its
// streams and lingers; what it printed before is kept.
TEST(RunToEnd, KillsAChildPastTheDeadline) {
    for (const auto& script : {"printf partial; sleep 30", "printf partial; exec >&- 2>&-; sleep 30"}) {
        SCOPED_TRACE(script);
        const auto start = std::chrono::steady_clock::now();
        const auto run = run_to_end(sh(script), RunLimits{.max_bytes = 1024, .deadline = 300ms});
        const auto took = std::chrono::steady_clock::now() - start;
        ASSERT_TRUE(run.has_value()) << run.error().message();
        EXPECT_TRUE(run->timed_out);
        EXPECT_EQ(run->out, "partial");
        EXPECT_EQ(run->status.signal, SIGKILL);
        EXPECT_LT(took, 10s); // far below the child's 30 s: it did not wait for the child
    }
    // No zombie is left behind.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
}

TEST(RunToEnd, AMissingProgramIsAnErrorNamingIt) {
    const auto run = run_to_end({"lumo-no-such-program-here"});
    ASSERT_FALSE(run.has_value());
    EXPECT_NE(run.error().message().find("lumo-no-such-program-here"), std::string::npos);
    EXPECT_FALSE(run_to_end({}).has_value());
    EXPECT_FALSE(run_to_end({"printf", std::string("a\0b", 3)}).has_value());
}

// Descriptors we opened without close-on-exec, and signals we ignore, stay ours.
TEST(ChildProcess, PassesOnNoDescriptorAndNoIgnoredSignal) {
    lumo::testing::TempDir dir;
    const auto marker = dir.path() / "held-open-by-the-parent";
    std::ofstream(marker) << "x";
    const int leaked = ::open(marker.c_str(), O_RDONLY); // deliberately without O_CLOEXEC
    ASSERT_GE(leaked, 0);
    struct sigaction ignore {}, old {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &old);

    const auto fds = run_to_end(sh("for f in /proc/$$/fd/*; do readlink \"$f\"; echo; done"));
    const auto signals = run_to_end({"grep", "^SigIgn:", "/proc/self/status"});
    ::sigaction(SIGPIPE, &old, nullptr);
    ::close(leaked);

    ASSERT_TRUE(fds.has_value());
    EXPECT_EQ(fds->out.find(marker.string()), std::string::npos) << fds->out;
    ASSERT_TRUE(signals.has_value());
    ASSERT_EQ(signals->out.rfind("SigIgn:\t", 0), 0u) << signals->out;
    // (glibc keeps its own two internal real-time signals ignored across the spawn.)
    const unsigned long long ignored = std::stoull(signals->out.substr(8), nullptr, 16);
    EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1)), 0u) << signals->out;
}

// A long-lived child spoken to over its standard input and output, checked for liveness
// without being reaped, then reaped with its real status.
TEST(ChildProcess, TalksOverPipesAndReportsItsEndWithoutReaping) {
    auto spawned = ChildProcess::spawn(SpawnRequest{.argv = sh("read line; echo \"got $line\"; exit 7"),
                                                    .stdin_stream = ChildStream::Pipe,
                                                    .stdout_stream = ChildStream::Pipe,
                                                    .stderr_stream = ChildStream::Inherit});
    ASSERT_TRUE(spawned.has_value()) << spawned.error().message();
    ChildProcess child = std::move(*spawned);
    EXPECT_FALSE(child.stderr_pipe().valid());
    EXPECT_FALSE(child.has_exited().value());
    EXPECT_FALSE(child.try_wait().value().has_value());

    ASSERT_EQ(::write(child.stdin_pipe().get(), "ping\n", 5), 5);
    std::string out;
    char buffer[256];
    for (ssize_t n; (n = ::read(child.stdout_pipe().get(), buffer, sizeof buffer)) > 0;) out.append(buffer, n);
    EXPECT_EQ(out, "got ping\n");

    const auto until = std::chrono::steady_clock::now() + 10s;
    while (!child.has_exited().value() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(child.has_exited().value());
    // Not reaped: the pid is still a zombie of ours.
    EXPECT_TRUE(std::filesystem::exists("/proc/" + std::to_string(child.pid())));
    EXPECT_FALSE(child.reaped());
    EXPECT_EQ(child.wait().value(), (ExitStatus{7, 0}));
    EXPECT_TRUE(child.reaped());
    EXPECT_EQ(child.kill(), (ExitStatus{7, 0})); // killing an ended child changes nothing
}

// Dropping the owner (or assigning over it) kills and reaps the child; a moved-from owner does
// nothing.
TEST(ChildProcess, ItsOwnerKillsAndReapsIt) {
    const SpawnRequest sleeper{.argv = {"sleep", "30"}};
    pid_t first = -1, second = -1;
    {
        auto a = ChildProcess::spawn(sleeper).value();
        first = a.pid();
        ChildProcess b = std::move(a);
        EXPECT_EQ(b.pid(), first);
        b = ChildProcess::spawn(sleeper).value();
        second = b.pid();
        EXPECT_EQ(::waitpid(first, nullptr, WNOHANG), -1); // the first was reaped by the assignment
        EXPECT_EQ(errno, ECHILD);
    }
    EXPECT_EQ(::waitpid(second, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);

    auto c = ChildProcess::spawn(sleeper).value();
    EXPECT_EQ(c.kill(), (ExitStatus{0, SIGKILL}));
}

// The child sees our environment with the request's variables set or removed; a variable the
// request does not name reaches it unchanged.
TEST(ChildProcess, StartsWithTheRequestedEnvironmentChanges) {
    lumo::testing::ScopedEnv kept("LUMO_TEST_KEPT", "kept");
    lumo::testing::ScopedEnv removed("LUMO_TEST_REMOVED", "still here");
    lumo::testing::ScopedEnv replaced("LUMO_TEST_REPLACED", "old");
    auto spawned = ChildProcess::spawn(SpawnRequest{
        .argv = sh("printf '%s|%s|%s|%s' \"$LUMO_TEST_KEPT\" \"${LUMO_TEST_REMOVED-unset}\" \"$LUMO_TEST_REPLACED\" \"$LUMO_TEST_NEW\""),
        .stderr_stream = ChildStream::Inherit,
        .environment = {{"LUMO_TEST_REMOVED", std::nullopt}, {"LUMO_TEST_REPLACED", "new"}, {"LUMO_TEST_NEW", "a=b c"}}});
    ASSERT_TRUE(spawned.has_value()) << spawned.error().message();
    std::string out;
    char buffer[256];
    for (ssize_t n; (n = ::read(spawned->stdout_pipe().get(), buffer, sizeof buffer)) > 0;) out.append(buffer, n);
    EXPECT_EQ(out, "kept|unset|new|a=b c");
    EXPECT_EQ(spawned->wait().value(), (ExitStatus{0, 0}));

    // A name holding "=" would set some other variable: refused before anything starts.
    auto bad = ChildProcess::spawn(SpawnRequest{.argv = {"true"}, .environment = {{"A=B", "x"}}});
    EXPECT_FALSE(bad.has_value());
}

// A write to a pipe: everything when the reader keeps up, false at the deadline when it stops
// reading, and the system's text alone (no end of this process) when the reader is gone.
TEST(WriteAllBefore, WritesWaitsUntilTheDeadlineAndReportsABrokenPipe) {
    lumo::sys::ignore_sigpipe();
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    lumo::sys::UniqueFd reader(fds[0]), writer(fds[1]);

    // Four times the pipe's capacity, drained by a reader thread while the write waits for room.
    const std::string big(4 * 65536, 'x');
    std::size_t drained = 0;
    std::thread drain([&] {
        char buffer[8192];
        for (ssize_t n; drained < big.size() && (n = ::read(reader.get(), buffer, sizeof buffer)) > 0;) drained += n;
    });
    EXPECT_EQ(write_all_before(writer.get(), big, std::chrono::steady_clock::now() + 10s), true);
    drain.join();
    EXPECT_EQ(drained, big.size());

    // Nobody reads: the pipe fills and the write gives up at the deadline instead of blocking.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(write_all_before(writer.get(), big, start + 200ms), false);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, 200ms);
    EXPECT_LT(waited, 5s);

    reader.reset();
    const auto broken = write_all_before(writer.get(), "line\n", std::chrono::steady_clock::now() + 1s);
    ASSERT_FALSE(broken.has_value());
    EXPECT_EQ(broken.error().message(), std::strerror(EPIPE));
}

} // namespace
