#include "platform/sys/child_process.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <utility>

extern char** environ;

namespace lumo::sys {
namespace {

ExitStatus status_from_wait(int status) {
    if (WIFSIGNALED(status)) return ExitStatus{.code = 0, .signal = WTERMSIG(status)};
    return ExitStatus{.code = WIFEXITED(status) ? WEXITSTATUS(status) : 0, .signal = 0};
}

// The spawn's file actions and attributes, destroyed on every path out.
struct SpawnSetup {
    posix_spawn_file_actions_t actions{};
    posix_spawnattr_t attr{};
    bool actions_ready = false;
    bool attr_ready = false;
    ~SpawnSetup() {
        if (actions_ready) posix_spawn_file_actions_destroy(&actions);
        if (attr_ready) posix_spawnattr_destroy(&attr);
    }
};

// Our end and the child's end of one standard stream.
struct StreamEnds {
    UniqueFd ours;
    UniqueFd childs;
};

Result<StreamEnds> make_pipe(bool child_reads) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(Error(std::strerror(errno)).context("创建管道失败"));
    UniqueFd read_end(fds[0]), write_end(fds[1]);
    if (child_reads) return StreamEnds{std::move(write_end), std::move(read_end)};
    return StreamEnds{std::move(read_end), std::move(write_end)};
}

// The system's text as the root of the chain, so that a caller can show it alone.
std::unexpected<Error> spawn_error(const std::string& program, int rc) {
    return std::unexpected(Error(std::strerror(rc)).context(fmt::format("启动子进程失败 {}", program)));
}

// Our environment with the request's changes, as NAME=value texts.
std::vector<std::string> child_environment(const std::map<std::string, std::optional<std::string>>& changes) {
    std::vector<std::string> out;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view entry = *e;
        if (!changes.contains(std::string(entry.substr(0, entry.find('='))))) out.emplace_back(entry);
    }
    for (const auto& [name, value] : changes) {
        if (value) out.push_back(name + "=" + *value);
    }
    return out;
}

} // namespace

Result<ChildProcess> ChildProcess::spawn(const SpawnRequest& request) {
    if (request.argv.empty() || request.argv[0].empty()) return fail("启动子进程失败: 没有程序名");
    for (const auto& arg : request.argv) {
        if (arg.find('\0') != std::string::npos) return fail(fmt::format("启动子进程失败: 参数含有空字符 ({})", request.argv[0]));
    }
    for (const auto& [name, value] : request.environment) {
        // A name with "=" or either with a NUL would become some other variable in the child.
        if (name.empty() || name.find_first_of(std::string_view("=\0", 2)) != std::string::npos ||
            (value && value->find('\0') != std::string::npos)) {
            return fail(fmt::format("启动子进程失败: 环境变量无效 ({})", request.argv[0]));
        }
    }

    SpawnSetup setup;
    if (int rc = posix_spawn_file_actions_init(&setup.actions); rc != 0) {
        return spawn_error(request.argv[0], rc);
    }
    setup.actions_ready = true;
    if (int rc = posix_spawnattr_init(&setup.attr); rc != 0) {
        return spawn_error(request.argv[0], rc);
    }
    setup.attr_ready = true;

    // A parent that ignores SIGPIPE or blocks signals must not pass that on: the child would
    // never learn that its reader went away, and a blocked SIGTERM would outlive us.
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&setup.attr, &all);
    posix_spawnattr_setsigmask(&setup.attr, &none);
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (request.own_process_group) {
        flags |= POSIX_SPAWN_SETPGROUP;
        posix_spawnattr_setpgroup(&setup.attr, 0);
    }
    posix_spawnattr_setflags(&setup.attr, flags);

    ChildProcess child;
    const ChildStream modes[3] = {request.stdin_stream, request.stdout_stream, request.stderr_stream};
    UniqueFd* ours[3] = {&child.stdin_, &child.stdout_, &child.stderr_};
    UniqueFd child_ends[3];
    for (int fd = 0; fd < 3; ++fd) {
        int rc = 0;
        switch (modes[fd]) {
        case ChildStream::Null:
            rc = posix_spawn_file_actions_addopen(&setup.actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
            break;
        case ChildStream::Pipe: {
            auto ends = make_pipe(fd == 0);
            if (!ends) return std::unexpected(std::move(ends.error()).context(fmt::format("启动子进程失败 {}", request.argv[0])));
            *ours[fd] = std::move(ends->ours);
            child_ends[fd] = std::move(ends->childs);
            rc = posix_spawn_file_actions_adddup2(&setup.actions, child_ends[fd].get(), fd);
            break;
        }
        case ChildStream::Inherit:
            break;
        }
        if (rc != 0) return spawn_error(request.argv[0], rc);
    }
    // Whatever else we hold open (other children's pipes, sockets, files opened without
    // O_CLOEXEC by a library) stays ours.
    if (int rc = posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3); rc != 0) {
        return spawn_error(request.argv[0], rc);
    }

    std::vector<char*> argv;
    argv.reserve(request.argv.size() + 1);
    for (const auto& arg : request.argv) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    std::vector<std::string> env_texts;
    std::vector<char*> envp;
    if (!request.environment.empty()) {
        env_texts = child_environment(request.environment);
        envp.reserve(env_texts.size() + 1);
        for (auto& text : env_texts) envp.push_back(text.data());
        envp.push_back(nullptr);
    }

    pid_t pid = -1;
    const int rc = ::posix_spawnp(&pid, argv[0], &setup.actions, &setup.attr, argv.data(),
                                  request.environment.empty() ? environ : envp.data());
    if (rc != 0) return spawn_error(request.argv[0], rc);
    child.pid_ = pid;
    // child_ends close here: the child holds its own copies, and ours would keep its pipes open.
    return child;
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), status_(std::exchange(other.status_, std::nullopt)),
      stdin_(std::move(other.stdin_)), stdout_(std::move(other.stdout_)), stderr_(std::move(other.stderr_)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        release_process();
        pid_ = std::exchange(other.pid_, -1);
        status_ = std::exchange(other.status_, std::nullopt);
        stdin_ = std::move(other.stdin_);
        stdout_ = std::move(other.stdout_);
        stderr_ = std::move(other.stderr_);
    }
    return *this;
}

ChildProcess::~ChildProcess() { release_process(); }

void ChildProcess::release_process() {
    // Pipes first: a child blocked writing to us sees them gone.
    stdin_.reset();
    stdout_.reset();
    stderr_.reset();
    if (pid_ > 0 && !status_) kill();
    pid_ = -1;
    status_.reset();
}

Result<bool> ChildProcess::has_exited() const {
    if (status_) return true;
    if (pid_ <= 0) return fail("子进程不存在");
    siginfo_t info{};
    for (;;) {
        if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0) break;
        if (errno != EINTR) return fail(fmt::format("查询子进程 {} 失败: {}", pid_, std::strerror(errno)));
    }
    // With WNOHANG and no child ready, waitid leaves si_pid zero.
    return info.si_pid == pid_;
}

Result<std::optional<ExitStatus>> ChildProcess::try_wait() {
    if (status_) return status_;
    if (pid_ <= 0) return fail("子进程不存在");
    int status = 0;
    for (;;) {
        const pid_t got = ::waitpid(pid_, &status, WNOHANG);
        if (got == pid_) break;
        if (got == 0) return std::optional<ExitStatus>{};
        if (errno != EINTR) return fail(fmt::format("等待子进程 {} 失败: {}", pid_, std::strerror(errno)));
    }
    status_ = status_from_wait(status);
    return status_;
}

Result<ExitStatus> ChildProcess::wait() {
    if (status_) return *status_;
    if (pid_ <= 0) return fail("子进程不存在");
    int status = 0;
    while (::waitpid(pid_, &status, 0) != pid_) {
        if (errno != EINTR) return fail(fmt::format("等待子进程 {} 失败: {}", pid_, std::strerror(errno)));
    }
    status_ = status_from_wait(status);
    return *status_;
}

ExitStatus ChildProcess::kill() {
    if (status_) return *status_;
    if (pid_ <= 0) return ExitStatus{};
    // The pid is unreaped and therefore still ours: the signal cannot reach another process.
    ::kill(pid_, SIGKILL);
    int status = 0;
    pid_t got;
    do {
        got = ::waitpid(pid_, &status, 0);
    } while (got < 0 && errno == EINTR);
    status_ = got == pid_ ? status_from_wait(status) : ExitStatus{.code = 0, .signal = SIGKILL};
    return *status_;
}

void ignore_sigpipe() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action{};
        action.sa_handler = SIG_IGN;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGPIPE, &action, nullptr);
    });
}

Result<bool> write_all_before(int fd, std::string_view bytes, std::chrono::steady_clock::time_point deadline) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0) return fail(std::strerror(errno));
    if ((flags & O_NONBLOCK) == 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return fail(std::strerror(errno));
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return fail(std::strerror(errno));
        // The pipe is full: wait for the reader to make room, but not past the deadline.
        for (;;) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd p{fd, POLLOUT, 0};
            const int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 60'000)));
            if (ready > 0) break;  // room, or POLLERR/POLLHUP, which the next write reports
            if (ready < 0 && errno != EINTR) return fail(std::strerror(errno));
        }
    }
    return true;
}

} // namespace lumo::sys
