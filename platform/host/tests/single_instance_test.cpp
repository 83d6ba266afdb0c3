/*
 * Runs the probe program as real processes that compete for one folder, and checks who becomes
 * owner and what reaches it. The probe's output lines are the evidence: "owner" or "forwarded"
 * first, then one "second" line for each start handed over. Other tests talk to the owner's socket
 * directly with malformed, stalled or foreign messages, then make a normal start to show that the
 * owner still serves. A start must have printed "owner" before a test relies on it, because until
 * then a later start could win the claim.
 */
#include "platform/host/single_instance.hpp"
#include "platform/host/tests/frame_bytes.hpp"
#include "tools/testing/child_process.hpp"
#include "tools/testing/scoped_env.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace lumo::host {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using lumo::testing::ChildProcess;
using lumo::testing::TempDir;
using testing::u32;

#if defined(LUMO_SANITIZED)
constexpr auto process_timeout = 90s;
#else
constexpr auto process_timeout = 30s;
#endif

// The folder goes in front because the probe takes its first argument as the folder to claim and
// forwards only the rest.
std::unique_ptr<ChildProcess> start(const fs::path& folder, std::vector<std::string> args = {}) {
    args.insert(args.begin(), folder.string());
    return std::make_unique<ChildProcess>(LUMO_SINGLE_INSTANCE_PROBE, args, lumo::testing::environment_with({}));
}

// Builds the line the owner prints for a start made from the test's own working folder: from /work
// with "--hidden" it is "second", "/work" and "--hidden", joined by tabs.
std::string second_line(std::vector<std::string> args) {
    std::string line = "second\t" + fs::current_path().string();
    for (const auto& arg : args) line += "\t" + arg;
    return line;
}

// Starts a copy that must hand its arguments over and exit 0.
void expect_forwarded(const fs::path& folder, std::vector<std::string> args = {}) {
    auto second = start(folder, std::move(args));
    ASSERT_TRUE(second->started());
    // A time-out or closed output turns into "<nothing>", so a failure shows in the comparison
    // next to the probe's log.
    EXPECT_EQ(second->read_line(process_timeout).value_or("<nothing>"), "forwarded") << second->stderr_text();
    EXPECT_EQ(second->wait_exit(process_timeout), 0);
}

TEST(HostSingleInstance, ASecondStartHandsOverItsArgumentsAndFolderAndExitsZero) {
    TempDir folder;
    auto owner = start(folder.path(), {"--first"});
    ASSERT_EQ(owner->read_line(process_timeout).value_or("<nothing>"), "owner") << owner->stderr_text();

    expect_forwarded(folder.path(), {"--hidden", "设置 里的 空格"});
    EXPECT_EQ(owner->read_line(process_timeout).value_or("<nothing>"), second_line({"--hidden", "设置 里的 空格"}));
    expect_forwarded(folder.path());
    EXPECT_EQ(owner->read_line(process_timeout).value_or("<nothing>"), second_line({}));

    // The owner leaves cleanly when told to, and its socket goes with it.
    owner->close_stdin();
    // The probe's main loop quits when its standard input closes, and the claim is destroyed on
    // return from main, so the socket can be checked only after the exit.
    EXPECT_EQ(owner->wait_exit(process_timeout), 0);
    EXPECT_FALSE(fs::exists(folder.path() / "instance.sock"));
}

TEST(HostSingleInstance, TenStartsAtOnceLeaveExactlyOneOwner) {
    TempDir folder;
    std::vector<std::unique_ptr<ChildProcess>> starts;
    // All ten are launched before any output is read, so that their claims overlap; reading inside
    // this loop would run them one after another.
    for (int i = 0; i < 10; ++i) starts.push_back(start(folder.path(), {std::to_string(i)}));
    ChildProcess* owner = nullptr;
    int forwarded = 0;
    for (auto& s : starts) {
        const std::string first = s->read_line(process_timeout).value_or("<nothing>");
        if (first == "owner") {
            // Checked before owner is overwritten, so a second "owner" line is reported rather
            // than silently replacing the first.
            EXPECT_EQ(owner, nullptr) << "a second owner";
            owner = s.get();
        } else {
            EXPECT_EQ(first, "forwarded") << s->stderr_text();
            EXPECT_EQ(s->wait_exit(process_timeout), 0);
            ++forwarded;
        }
    }
    ASSERT_NE(owner, nullptr);
    EXPECT_EQ(forwarded, 9);
    std::vector<std::string> seen;
    for (int i = 0; i < 9; ++i) seen.push_back(owner->read_line(process_timeout).value_or("<nothing>"));
    // The order in which the nine arrive is left to the race, so the lines are counted by prefix
    // and not compared one by one.
    EXPECT_EQ(std::count_if(seen.begin(), seen.end(), [](const std::string& l) { return l.starts_with("second\t"); }), 9);
    EXPECT_FALSE(owner->wait_exit(0ms)) << "the owner must still run";
}

TEST(HostSingleInstance, AfterTheOwnerIsKilledTheNextStartOwnsDespiteItsStaleSocket) {
    TempDir folder;
    auto first = start(folder.path());
    ASSERT_EQ(first->read_line(process_timeout).value_or("<nothing>"), "owner");
    // SIGKILL cannot be caught, so none of the owner's clean-up runs and its socket file stays
    // behind.
    ASSERT_EQ(::kill(first->pid(), SIGKILL), 0);
    // A death by signal is reported the way a shell does it: 128 + 9 = 137.
    EXPECT_EQ(first->wait_exit(process_timeout), 128 + SIGKILL);
    // Without a leftover socket the rest of the test would prove nothing, so its presence is
    // asserted first.
    ASSERT_TRUE(fs::exists(folder.path() / "instance.sock"));

    auto next = start(folder.path());
    ASSERT_EQ(next->read_line(process_timeout).value_or("<nothing>"), "owner") << next->stderr_text();
    // Owning is not enough: the new owner must also be reachable through the path where the stale
    // socket lay.
    expect_forwarded(folder.path(), {"again"});
    EXPECT_EQ(next->read_line(process_timeout).value_or("<nothing>"), second_line({"again"}));
}

// Connects to the owner's socket; -1 on failure.
int connect_to(const fs::path& socket) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address was zeroed and one byte fewer than the array is copied, so the path stays
    // NUL-terminated; a path too long for sun_path would be cut short.
    std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Sends the bytes (as far as the owner takes them) and reports whether it answered with anything
// before closing the connection.
bool acknowledged(const fs::path& socket, const std::string& bytes) {
    const int fd = connect_to(socket);
    if (fd < 0) return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
        // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a write to a
        // closed connection into an error instead of a SIGPIPE that would kill the test process.
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) break;  // the owner closed on us: that is the point
        done += static_cast<std::size_t>(n);
    }
    ::shutdown(fd, SHUT_WR);
    pollfd p{fd, POLLIN, 0};
    char byte = 0;
    // poll also wakes when the peer hangs up, so only a recv that yields one byte counts as an
    // answer; a closed connection gives 0 and a reset gives -1.
    const bool answered = ::poll(&p, 1, static_cast<int>(std::chrono::milliseconds(process_timeout).count())) > 0 &&
                          ::recv(fd, &byte, 1, 0) == 1;
    ::close(fd);
    return answered;
}

TEST(HostSingleInstance, GarbageOversizeAndStalledMessagesAreDroppedAndTheOwnerKeepsServing) {
    TempDir folder;
    auto owner = start(folder.path());
    ASSERT_EQ(owner->read_line(process_timeout).value_or("<nothing>"), "owner");
    const fs::path socket = folder.path() / "instance.sock";

    const std::string folder_field = u32(4) + "/tmp";
    // The rows fail at different stages. The first three announce a size above the limit, "header
    // only" and "half a header" end too early, and the other two carry a true size but a bad
    // payload: 4 bytes of count, 8 of folder and 1 stray byte make the announced 13.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"text", "GET / HTTP/1.0\r\n\r\n"},
        {"1 MiB", u32(1u << 20) + std::string(1u << 20, 'x')},
        {"just over the limit", u32(65537) + std::string(65537, '\0')},
        {"header only", u32(12)},
        {"count past the payload", u32(8) + u32(0xffffffffu) + "abcd"},
        {"trailing bytes", u32(13) + u32(0) + folder_field + "x"},
        {"half a header", std::string("\0\0", 2)},
    };
    for (const auto& c : cases) EXPECT_FALSE(acknowledged(socket, c.bytes)) << c.name;

    // A peer that connects and says nothing is cut off by the owner's time-out, and the start
    // queued behind it still gets through.
    const int staller = connect_to(socket);
    ASSERT_GE(staller, 0);
    expect_forwarded(folder.path(), {"after"});
    ::close(staller);

    EXPECT_EQ(owner->read_line(process_timeout).value_or("<nothing>"), second_line({"after"}));
    EXPECT_FALSE(owner->wait_exit(0ms)) << "the owner must still run";
    // One line per dropped connection, the staller's included. Standard error is read by a
    // thread of its own, so its lines may trail the output's.
    const auto drops = [&] {
        // Takes a fresh copy of the log on each call and counts the word that marks a dropped
        // connection.
        const std::string log = owner->stderr_text();
        std::size_t n = 0;
        for (std::size_t at = log.find("丢弃"); at != std::string::npos; at = log.find("丢弃", at + 1)) ++n;
        return n;
    };
    const auto deadline = std::chrono::steady_clock::now() + process_timeout;
    while (drops() < std::size(cases) + 1 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
    // Seven table rows and the staller make 8. The wait above stops at the deadline, so missing
    // lines fail here with the log shown instead of hanging.
    EXPECT_EQ(drops(), std::size(cases) + 1) << owner->stderr_text();
    // Nothing but the one real start reached the owner's callback.
    owner->close_stdin();
    // Reading to the end needs the owner's input closed first, since the probe keeps its output
    // open while it runs.
    EXPECT_EQ(owner->read_to_end(process_timeout).value_or("<not ended>"), "");
    EXPECT_EQ(owner->wait_exit(process_timeout), 0);
}

TEST(HostSingleInstance, AMessageFromAnotherUserIsDropped) {
    // Only root may switch to another uid, which the forked child does below.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to speak as another user";
    TempDir folder;
    auto owner = start(folder.path());
    ASSERT_EQ(owner->read_line(process_timeout).value_or("<nothing>"), "owner");
    const fs::path socket = folder.path() / "instance.sock";
    // Let the other user reach the socket at all, so that only the owner's own check stands.
    ASSERT_EQ(::chmod(folder.path().c_str(), 0711), 0);
    // Connecting to a Unix socket needs write permission on the socket file as well as search
    // permission on its folder.
    ASSERT_EQ(::chmod(socket.c_str(), 0666), 0);

    // The frame is encoded before the fork because it allocates memory, and another thread may
    // hold the allocator's lock at the moment of forking.
    const auto frame = encode_second_start({{"--from-nobody"}, "/"});
    ASSERT_TRUE(frame);
    const int timeout_ms = static_cast<int>(std::chrono::milliseconds(process_timeout).count());
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The exit code tells the parent how far the child came: 3 when it could not change user, 4
    // when it could not connect, 1 when no answer came, 0 when the owner answered. The group is
    // changed first, since after setuid the process would no longer have the right to do so.
    if (child == 0) {
        // Only system calls from here: the parent has threads.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) ::_exit(4);
        // The owner may look at who we are and hang up before the message is even sent.
        if (::send(fd, frame->data(), frame->size(), MSG_NOSIGNAL) != static_cast<ssize_t>(frame->size())) ::_exit(1);
        pollfd p{fd, POLLIN, 0};
        char byte = 0;
        ::_exit(::poll(&p, 1, timeout_ms) > 0 && ::recv(fd, &byte, 1, 0) == 1 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // Codes 3 and 4 must not pass as a refusal, so the exact value is compared and not merely "not
    // zero".
    EXPECT_EQ(WEXITSTATUS(status), 1) << "1: connected, no answer";

    // The same owner still takes a start from its own user, so the drop above concerned the sender
    // and not the service as a whole.
    expect_forwarded(folder.path(), {"ours"});
    EXPECT_EQ(owner->read_line(process_timeout).value_or("<nothing>"), second_line({"ours"}));
    EXPECT_TRUE(owner->wait_for_stderr("来自其他用户 (uid 65534)", process_timeout)) << owner->stderr_text();
}

TEST(HostSingleInstance, ArgumentsTooLongToHandOverAreAnErrorNotASecondOwner) {
    TempDir folder;
    // 70 KiB is 71680 bytes, above the 65536 a payload may hold. The claim is made in this
    // process, without the probe, because it must fail before there is anything to serve.
    auto result = SingleInstance::claim_in(folder.path(), {std::string(70 * 1024, 'a')}, "/");
    EXPECT_FALSE(result);
    EXPECT_FALSE(fs::exists(folder.path() / "instance.sock"));
}

} // namespace
} // namespace lumo::host
