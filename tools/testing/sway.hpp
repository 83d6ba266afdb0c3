#pragma once
// A private Wayland compositor for tests: Sway on its headless back-end with the pixman renderer
// and no input devices, one output of the given size, no XWayland. Sway refuses to run as root,
// and the tests run as root in CI: then it, and every client a test starts through `as_user`,
// runs as the unprivileged user nobody, with a runtime folder of that user's own. Its socket
// and IPC are reached through that folder; only the compositor started here is signalled.

#include "tools/testing/child_process.hpp"
#include "tools/testing/require_tool.hpp"
#include "tools/testing/screenshot.hpp"

#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace lumo::testing {

class Sway {
public:
    // `output` is WxH, the size of HEADLESS-1; `more_config` more lines of Sway's configuration.
    explicit Sway(const std::string& output = "320x240", const std::string& more_config = "") {
        char folder[] = "/tmp/lumo-sway-XXXXXX";
        if (::mkdtemp(folder) == nullptr) return;
        runtime_ = folder;
        std::filesystem::create_directories(runtime_ / "home" / "tmp");
        {
            std::ofstream config(runtime_ / "config");
            config << "output HEADLESS-1 resolution " << output << "\n"
                   << "xwayland disable\n"
                   << "default_border none\n"
                   << "default_floating_border none\n"
                   << more_config << "\n";
        }
        if (::geteuid() == 0) {
            const passwd* nobody = ::getpwnam("nobody");
            if (nobody == nullptr) return;
            for (const auto& entry : std::filesystem::recursive_directory_iterator(runtime_))
                (void)::chown(entry.path().c_str(), nobody->pw_uid, nobody->pw_gid);
            (void)::chown(runtime_.c_str(), nobody->pw_uid, nobody->pw_gid);
            as_user_ = {find_program("setpriv").string(), "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
        }
        ::chmod(runtime_.c_str(), 0700);
        ::chmod((runtime_ / "config").c_str(), 0644);

        std::vector<std::string> argv_text = as_user_;
        argv_text.push_back(find_program("sway").string());
        argv_text.insert(argv_text.end(), {"-c", (runtime_ / "config").string()});
        std::vector<std::string> env_text{"PATH=/usr/bin:/bin",
                                          "HOME=" + (runtime_ / "home").string(),
                                          "XDG_RUNTIME_DIR=" + runtime_.string(),
                                          "WLR_BACKENDS=headless",
                                          "WLR_RENDERER=pixman",
                                          "WLR_LIBINPUT_NO_DEVICES=1"};
        std::vector<char*> argv, envp;
        for (auto& a : argv_text) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : env_text) envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, (runtime_ / "sway.log").c_str(), O_WRONLY | O_CREAT, 0644);
        if (::posix_spawn(&pid_, argv.front(), &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        if (pid_ > 0) ready_ = wait_ready();
    }
    ~Sway() {
        kill(SIGTERM);
        std::error_code ignored;
        if (!runtime_.empty()) std::filesystem::remove_all(runtime_, ignored);
    }
    Sway(const Sway&) = delete;
    Sway& operator=(const Sway&) = delete;

    bool ok() const { return ready_; }
    pid_t pid() const { return pid_; }
    const std::filesystem::path& runtime() const { return runtime_; }
    // A home (and temporary folder below it) the clients' user may write to.
    std::filesystem::path home() const { return runtime_ / "home"; }
    const std::string& socket() const { return socket_; }
    std::string log() const {
        std::ifstream in(runtime_ / "sway.log");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // The launcher a client runs under: the compositor's user (empty when that is ours).
    const std::vector<std::string>& as_user() const { return as_user_; }
    // The program to start and its arguments for `program` run as the compositor's user.
    std::pair<std::filesystem::path, std::vector<std::string>> as_user(const std::filesystem::path& program,
                                                                       std::vector<std::string> args = {}) const {
        if (as_user_.empty()) return {program, std::move(args)};
        std::vector<std::string> all(as_user_.begin() + 1, as_user_.end());
        all.push_back(program.string());
        all.insert(all.end(), args.begin(), args.end());
        return {std::filesystem::path(as_user_.front()), std::move(all)};
    }
    // Whether the compositor's user can run the program: a checkout only its owner may read
    // cannot be tested this way.
    bool user_can_run(const std::filesystem::path& program) const {
        if (as_user_.empty()) return true;
        auto command = as_user(find_program("test"), {"-x", program.string()});
        ChildProcess probe(command.first, command.second, environment_with({}));
        return probe.wait_exit(10s) == 0;
    }

    // The environment of a client of this compositor, with no X display, and the changes given.
    std::vector<std::string> client_environment(std::map<std::string, std::optional<std::string>> changes = {}) const {
        changes.emplace("WAYLAND_DISPLAY", socket_);
        changes.emplace("XDG_RUNTIME_DIR", runtime_.string());
        changes.emplace("DISPLAY", std::nullopt);
        changes.emplace("HOME", home().string());
        changes.emplace("XDG_CONFIG_HOME", (home() / "config").string());
        changes.emplace("XDG_DATA_HOME", (home() / "data").string());
        changes.emplace("TMPDIR", (home() / "tmp").string());
        changes.emplace("SWAYSOCK", ipc_.string());
        return environment_with(changes);
    }

    // swaymsg with the arguments; its standard output, none when it failed.
    std::optional<std::string> swaymsg(const std::vector<std::string>& args) const {
        ChildProcess msg(find_program("swaymsg"), args, client_environment());
        auto out = msg.read_to_end(10s);
        if (msg.wait_exit(10s) != 0) return std::nullopt;
        return out;
    }

    // The whole layout (or one output) as grim captures it.
    std::optional<Screenshot> grab(const std::optional<std::string>& output = std::nullopt) const {
        std::vector<std::string> args{"-t", "ppm"};
        if (output) args.insert(args.end(), {"-o", *output});
        args.push_back("-");
        ChildProcess grim(find_program("grim"), args, client_environment());
        auto bytes = grim.read_to_end(10s);
        if (grim.wait_exit(10s) != 0 || !bytes) return std::nullopt;
        return from_ppm(*bytes);
    }
    bool grab_png(const std::filesystem::path& png, const std::optional<std::string>& output = std::nullopt) const {
        std::vector<std::string> args;
        if (output) args.insert(args.end(), {"-o", *output});
        args.push_back(png.string());
        ChildProcess grim(find_program("grim"), args, client_environment());
        return grim.wait_exit(10s) == 0;
    }

    // Ends the compositor (SIGKILL: at once, as a crash would).
    void kill(int signal = SIGKILL) {
        if (pid_ <= 0) return;
        ::kill(pid_, signal);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }

private:
    bool wait_ready() {
        for (int i = 0; i < 1000; ++i) {
            std::error_code ec;
            for (const auto& entry : std::filesystem::directory_iterator(runtime_, ec)) {
                const std::string name = entry.path().filename().string();
                if (name.starts_with("wayland-") && !name.ends_with(".lock")) socket_ = name;
                if (name.starts_with("sway-ipc.")) ipc_ = entry.path();
            }
            if (!socket_.empty() && !ipc_.empty() && swaymsg({"-t", "get_version"})) return true;
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    static std::optional<Screenshot> from_ppm(const std::string& bytes) {
        std::istringstream in(bytes);
        std::string magic;
        unsigned width = 0, height = 0, max = 0;
        in >> magic >> width >> height >> max;
        if (magic != "P6" || max != 255 || width == 0 || height == 0) return std::nullopt;
        in.get();
        const std::size_t at = static_cast<std::size_t>(in.tellg());
        if (bytes.size() < at + static_cast<std::size_t>(width) * height * 3) return std::nullopt;
        Screenshot shot{width, height, {}};
        shot.rgba.reserve(static_cast<std::size_t>(width) * height * 4);
        for (std::size_t i = 0; i < static_cast<std::size_t>(width) * height; ++i) {
            for (int c = 0; c < 3; ++c) shot.rgba.push_back(static_cast<std::uint8_t>(bytes[at + i * 3 + c]));
            shot.rgba.push_back(255);
        }
        return shot;
    }

    std::filesystem::path runtime_;
    std::vector<std::string> as_user_;
    pid_t pid_ = -1;
    bool ready_ = false;
    std::string socket_;
    std::filesystem::path ipc_;
};

} // namespace lumo::testing

// Starts a private headless Sway named `var`; skips (strict: fails) the test when Sway, grim or
// setpriv is missing.
#define LUMO_PRIVATE_SWAY(var, ...)                                      \
    LUMO_REQUIRE_PROGRAM("sway");                                        \
    LUMO_REQUIRE_PROGRAM("swaymsg");                                     \
    LUMO_REQUIRE_PROGRAM("grim");                                        \
    LUMO_REQUIRE_PROGRAM("setpriv");                                     \
    ::lumo::testing::Sway var{__VA_ARGS__};                              \
    ASSERT_TRUE(var.ok()) << "Sway did not start: " << var.log();        \
    ASSERT_TRUE(var.user_can_run(::lumo::testing::built_program("lumo"))) \
        << "the unprivileged user cannot run the built lumo: the checkout must be readable by others"
