// lumo-fake-renderer: answers the renderer's command lines the way the renderer would, without a
// window, so the controller's tests drive a real child process.
//
// Started with the folder LUMO_FAKE_RENDERER_DIR set, it leaves there:
//   pid       its process id
//   argv      its arguments, one a line (argv[0] first)
//   env       NAME=value for each of the renderer's variables that is set, one a line
//   received  every line read from standard input, appended as it comes
//   control   a FIFO; each line written to it is one directive:
//               hex HH...      write those bytes to standard output as they are
//               line TEXT      write TEXT and a line feed
//               exit N         end with exit code N
//               crash          end by SIGSEGV
//               ignore-quit    answer no further `quit`
//               stop-reading   read standard input no more (it fills up)
//               close-and-linger MS
//                              close standard input and output, then end after MS
//                              milliseconds, as a renderer does while the system ends it
// Without the folder it only speaks the protocol.

#include "src/protocol/command.hpp"
#include "src/protocol/event.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace {

constexpr std::array<const char*, 5> kVariables{"NO_MSAA", "NO_READBACK", "SB_CACHE_MB", "SB_GPU_MB",
                                                "LUMO_AUDIO_DEVICE"};

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool write_file(const std::filesystem::path& path, std::string_view text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const bool ok = write_all(fd, text);
    ::close(fd);
    return ok;
}

void emit(const lumo::Event& event) {
    std::string line;
    event.serialize(line);
    line.push_back('\n');
    if (!write_all(STDOUT_FILENO, line)) std::_Exit(3);
}

struct Player {
    lumo::Event::Status status;
    bool ignore_quit = false;
    bool stop_reading = false;

    void report() { emit(lumo::Event::Status{status}); }

    // Returns false when the command ends the program.
    bool handle(const lumo::Command& command) {
        if (const auto* load = command.get_if<lumo::Command::Load>()) {
            status = lumo::Event::Status{};
            status.t_ms = load->start;
            status.duration_ms = 60000.0f;
            status.playing = true;
            emit(lumo::Event::Loaded{load->path, load->diff, status.duration_ms, true, true, 0});
            report();
        } else if (command.get_if<lumo::Command::Pause>() != nullptr) {
            status.playing = false;
            report();
        } else if (command.get_if<lumo::Command::Resume>() != nullptr) {
            status.playing = true;
            report();
        } else if (const auto* seek = command.get_if<lumo::Command::Seek>()) {
            status.t_ms = seek->ms;
            report();
        } else if (command.get_if<lumo::Command::Unload>() != nullptr) {
            status = lumo::Event::Status{};
            emit(lumo::Event::Unloaded{});
        } else if (command.get_if<lumo::Command::Quit>() != nullptr && !ignore_quit) {
            emit(lumo::Event::Exited{});
            return false;
        }
        return true;
    }

    // Returns false when the directive ends the program.
    bool direct(std::string_view directive) {
        const std::size_t space = directive.find(' ');
        const std::string_view word = directive.substr(0, space);
        const std::string_view rest = space == std::string_view::npos ? std::string_view() : directive.substr(space + 1);
        if (word == "hex") {
            std::string bytes;
            for (std::size_t i = 0; i + 1 < rest.size(); i += 2) {
                bytes.push_back(static_cast<char>(std::stoi(std::string(rest.substr(i, 2)), nullptr, 16)));
            }
            return write_all(STDOUT_FILENO, bytes);
        }
        if (word == "line") return write_all(STDOUT_FILENO, std::string(rest) + "\n");
        if (word == "exit") std::_Exit(std::atoi(std::string(rest).c_str()));
        if (word == "crash") {
            ::signal(SIGSEGV, SIG_DFL);
            ::raise(SIGSEGV);
        }
        if (word == "ignore-quit") ignore_quit = true;
        if (word == "stop-reading") stop_reading = true;
        if (word == "close-and-linger") {
            ::close(STDIN_FILENO);
            ::close(STDOUT_FILENO);
            ::usleep(static_cast<useconds_t>(std::atoi(std::string(rest).c_str())) * 1000u);
            std::_Exit(0);
        }
        return true;
    }
};

// Splits the complete lines off the front of `buffer`, calling `take` on each.
template <class Take>
bool take_lines(std::string& buffer, Take&& take) {
    std::size_t start = 0;
    for (std::size_t lf; (lf = buffer.find('\n', start)) != std::string::npos; start = lf + 1) {
        std::string_view line(buffer.data() + start, lf - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!take(line)) return false;
    }
    buffer.erase(0, start);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    ::signal(SIGPIPE, SIG_IGN);
    int received_fd = -1;
    int control_fd = -1;
    if (const char* dir_text = std::getenv("LUMO_FAKE_RENDERER_DIR"); dir_text != nullptr && *dir_text != '\0') {
        const std::filesystem::path dir(dir_text);
        std::string args, env;
        for (int i = 0; i < argc; ++i) args += std::string(argv[i]) + "\n";
        for (const char* name : kVariables) {
            if (const char* value = std::getenv(name)) env += std::string(name) + "=" + value + "\n";
        }
        write_file(dir / "argv", args);
        write_file(dir / "env", env);
        received_fd = ::open((dir / "received").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        const auto fifo = dir / "control";
        ::unlink(fifo.c_str());
        if (::mkfifo(fifo.c_str(), 0600) == 0) {
            // Read and write: the FIFO never reports its end when a writer closes it.
            control_fd = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        }
        // Written last: a test that sees the pid knows the other files are in place.
        write_file(dir / "pid.tmp", std::to_string(::getpid()) + "\n");
        std::filesystem::rename(dir / "pid.tmp", dir / "pid");
    }

    Player player;
    emit(lumo::Event::Ready{800, 600, 60});
    std::string input, control;
    bool input_open = true;
    for (;;) {
        std::array<pollfd, 2> fds{pollfd{(input_open && !player.stop_reading) ? STDIN_FILENO : -1, POLLIN, 0},
                                  pollfd{control_fd, POLLIN, 0}};
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            return 2;
        }
        std::array<char, 4096> chunk;
        if (fds[1].revents & POLLIN) {
            const ssize_t n = ::read(control_fd, chunk.data(), chunk.size());
            if (n > 0) control.append(chunk.data(), static_cast<std::size_t>(n));
            if (!take_lines(control, [&](std::string_view d) { return player.direct(d); })) return 0;
        }
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t n = ::read(STDIN_FILENO, chunk.data(), chunk.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return 0;  // end of input: the controller has let us go
            input.append(chunk.data(), static_cast<std::size_t>(n));
            const bool go_on = take_lines(input, [&](std::string_view line) {
                if (received_fd >= 0) write_all(received_fd, std::string(line) + "\n");
                auto command = lumo::Command::deserialize(line);
                return !command || player.handle(*command);
            });
            if (!go_on) return 0;
        }
    }
}
