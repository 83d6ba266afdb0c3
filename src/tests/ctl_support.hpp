#pragma once
// The controller's tests: a recording host, and an App whose renderer is the fake renderer,
// started as a real child, leaving what it received in a private folder.

#include "src/ctl/app.hpp"
#include "src/ctl/host.hpp"
#include "src/ctl/renderer_process.hpp"
#include "src/protocol/event.hpp"
#include "tools/testing/require_tool.hpp"
#include "tools/testing/scoped_env.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <span>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace lumo::ctl::test {

using namespace std::chrono_literals;

inline std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Keeps every host event in order; tests wait for the ones they expect.
class RecordingHost : public Host {
public:
    struct Emitted {
        std::string event;
        std::string payload;
    };

    explicit RecordingHost(std::optional<std::filesystem::path> resources = std::nullopt) : resources_(std::move(resources)) {}

    void emit(std::string_view event, std::string_view payload_json) override {
        std::lock_guard lock(mutex_);
        emitted_.push_back({std::string(event), std::string(payload_json)});
        changed_.notify_all();
    }
    std::optional<std::filesystem::path> resource_dir() const override { return resources_; }

    // The dialogs answer from a queue the test fills (none left: cancelled) and are recorded as
    // "save NAME|FILTER:ext,ext|…" and "folder".
    std::optional<std::filesystem::path> save_file_dialog(std::span<const DialogFilter> filters,
                                                          std::string_view proposed_name) override {
        std::string call = "save " + std::string(proposed_name);
        for (const auto& filter : filters) {
            call += "|" + filter.name + ":";
            for (std::size_t i = 0; i < filter.extensions.size(); ++i) call += (i ? "," : "") + filter.extensions[i];
        }
        return answer_dialog(std::move(call));
    }
    std::optional<std::filesystem::path> pick_folder_dialog() override { return answer_dialog("folder"); }
    void answer_next_dialog(std::optional<std::filesystem::path> answer) {
        std::lock_guard lock(mutex_);
        dialog_answers_.push_back(std::move(answer));
    }
    std::vector<std::string> dialogs() {
        std::lock_guard lock(mutex_);
        return dialogs_;
    }

    void hide_window(std::string_view label) override {
        std::lock_guard lock(mutex_);
        hidden_.emplace_back(label);
        changed_.notify_all();
    }
    void minimise_window(std::string_view label) override {
        std::lock_guard lock(mutex_);
        minimised_.emplace_back(label);
        changed_.notify_all();
    }
    std::vector<std::string> hidden() {
        std::lock_guard lock(mutex_);
        return hidden_;
    }
    std::vector<std::string> minimised() {
        std::lock_guard lock(mutex_);
        return minimised_;
    }

    struct ExitRequest {
        int code = 0;
        std::chrono::steady_clock::time_point at;
    };
    void request_exit(int code) override {
        std::lock_guard lock(mutex_);
        exits_.push_back({code, std::chrono::steady_clock::now()});
        changed_.notify_all();
    }
    std::vector<ExitRequest> exit_requests() {
        std::lock_guard lock(mutex_);
        return exits_;
    }
    bool wait_exit_request(std::chrono::milliseconds timeout = 10s) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return !exits_.empty(); });
    }

    std::vector<Emitted> emitted() {
        std::lock_guard lock(mutex_);
        return emitted_;
    }
    // The payloads of "wall://event", in order.
    std::vector<std::string> events() {
        std::vector<std::string> out;
        for (const auto& e : emitted()) {
            if (e.event == "wall://event") out.push_back(e.payload);
        }
        return out;
    }
    std::size_t count(std::string_view payload) {
        std::size_t n = 0;
        for (const auto& e : events()) n += e == payload;
        return n;
    }
    // Waits until `payload` has come `times` times in all; false at the time-out.
    bool wait_for(std::string_view payload, std::size_t times = 1, std::chrono::milliseconds timeout = 10s) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] {
            std::size_t n = 0;
            for (const auto& e : emitted_) n += e.event == "wall://event" && e.payload == payload;
            return n >= times;
        });
    }

    // Waits until `times` forwarded events of the kind have come in all; false at the time-out.
    template <class Kind>
    bool wait_kind(std::size_t times = 1, std::chrono::milliseconds timeout = 10s) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] {
            std::size_t n = 0;
            for (const auto& e : emitted_) {
                if (e.event != "wall://event") continue;
                const auto event = Event::deserialize(e.payload);
                n += event && event->template get_if<Kind>() != nullptr;
            }
            return n >= times;
        });
    }

private:
    std::optional<std::filesystem::path> answer_dialog(std::string call) {
        std::lock_guard lock(mutex_);
        dialogs_.push_back(std::move(call));
        if (dialog_answers_.empty()) return std::nullopt;
        auto answer = std::move(dialog_answers_.front());
        dialog_answers_.erase(dialog_answers_.begin());
        return answer;
    }

    std::optional<std::filesystem::path> resources_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Emitted> emitted_;
    std::vector<std::optional<std::filesystem::path>> dialog_answers_;
    std::vector<std::string> dialogs_;
    std::vector<std::string> hidden_;
    std::vector<std::string> minimised_;
    std::vector<ExitRequest> exits_;
};

inline constexpr std::string_view exited_line = R"({"event":"exited"})";
inline constexpr std::string_view ready_line = R"({"event":"ready","width":800,"height":600,"refreshHz":60})";

// An App whose renderer is the fake, its folder in LUMO_FAKE_RENDERER_DIR for the test's length.
struct FakeApp {
    testing::TempDir dir;
    testing::ScopedEnv env{"LUMO_FAKE_RENDERER_DIR", dir.path().string()};
    std::shared_ptr<RecordingHost> host;
    std::shared_ptr<App> app;

    explicit FakeApp(Settings settings = Settings::defaults(), std::vector<std::string> control_args = {"lumo"},
                     std::optional<std::filesystem::path> resources = std::nullopt,
                     std::optional<std::filesystem::path> program = testing::built_program("lumo-fake-renderer"))
        : host(std::make_shared<RecordingHost>(std::move(resources))),
          app(App::create(host, std::move(settings), RendererLaunch{std::move(program), std::move(control_args)})) {}

    // The exit handler, then every pump's end awaited (each holds a handle of its own), so
    // nothing of the test outlives it.
    ~FakeApp() {
        on_exit(*app);
        wait_pumps_done();
    }
    bool wait_pumps_done(std::chrono::milliseconds timeout = 10s) {
        const auto until = std::chrono::steady_clock::now() + timeout;
        while (app.use_count() > 1) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }

    std::size_t exits_seen() { return host->count(exited_line); }
    bool running() {
        std::lock_guard lock(app->state().child_lock);
        return app->state().child.running != nullptr;
    }
    // The pid of the renderer in the slot; 0 when none.
    pid_t slot_pid() {
        std::lock_guard lock(app->state().child_lock);
        return app->state().child.running ? app->state().child.running->child.pid() : 0;
    }
    // The pid the newest fake wrote; 0 before any started.
    pid_t pid_now() {
        const std::string text = read_text(dir.path() / "pid");
        return text.empty() ? 0 : static_cast<pid_t>(std::stol(text));
    }
    // Waits until a fake other than `old` has written its pid.
    pid_t wait_new_pid(pid_t old, std::chrono::milliseconds timeout = 10s) {
        const auto until = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            const pid_t now = pid_now();
            if (now != 0 && now != old) return now;
            if (std::chrono::steady_clock::now() > until) return 0;
            std::this_thread::sleep_for(2ms);
        }
    }
    std::vector<std::string> received() { return split_lines(read_text(dir.path() / "received")); }
    // Waits until the fakes together have received `n` lines.
    bool wait_received(std::size_t n, std::chrono::milliseconds timeout = 10s) {
        const auto until = std::chrono::steady_clock::now() + timeout;
        while (received().size() < n) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(2ms);
        }
        return true;
    }
    // A directive for the newest fake's control FIFO.
    bool direct(std::string_view directive) {
        const int fd = ::open((dir.path() / "control").c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) return false;
        const std::string line = std::string(directive) + "\n";
        const bool ok = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
        ::close(fd);
        return ok;
    }
};

inline bool process_gone(pid_t pid) { return !std::filesystem::exists("/proc/" + std::to_string(pid)); }

} // namespace lumo::ctl::test

// Skips (or, strict, fails) the current test when the fake renderer is not built.
#define LUMO_REQUIRE_FAKE() LUMO_REQUIRE_PROGRAM(::lumo::testing::built_program("lumo-fake-renderer").string())
