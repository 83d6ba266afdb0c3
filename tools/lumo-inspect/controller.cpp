// lumo-inspect controller [--renderer PATH] --script FILE|-: runs the page's commands against the
// real controller and dispatcher, as the control panel would, and prints what came back. The
// settings are read from the application data folder (XDG_CONFIG_HOME chooses it) and the manual
// osu! folders applied as at start-up; the renderer is the lumo program beside this tool unless
// --renderer names another. Script lines:
//   NAME JSON          invoke the command with those arguments and wait for its reply
//   @wait EVENT [MS]   wait for a "wall://event" of that kind not reported yet (default 5000 ms)
//   @sleep MS          wait
//   @kill              SIGKILL the renderer in the slot
//   @quit              send `quit` to the renderer in the slot (one is started when none runs)
//   @wait-exit [MS]    wait until the renderer last seen in the slot has ended (gone or a zombie):
//                      its pid, whether it ended, and the milliseconds waited (default 5000 ms)
//   @restore           run the start-up restore of playback: whether it played, or its error
//   @dialog PATH|cancel  the answer of the next native dialog (cancel without one)
//   # …                a comment
// Output: per step its line, then the command, its arguments and `reply` or `error`, the host
// events sent meanwhile and `renderer_pid`, the process in the child slot after the step (null
// when none); at the end `renderer_starts`, the distinct renderer processes seen in the slot.

#include "tools/lumo-inspect/command.hpp"

#include "src/commands/dispatch.hpp"
#include "src/ctl/app.hpp"
#include "src/ctl/playback_restore.hpp"
#include "src/ctl/renderer_process.hpp"
#include "src/lazer/data_dir.hpp"
#include "src/stable/manual_dir.hpp"

#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <iostream>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

namespace {

using namespace std::chrono_literals;
using inspect::Json;

struct HostCall {
    std::string name;
    Json payload;
};

// Keeps what the controller and the commands ask of the host; dialogs take the script's answers.
class RecordingHost : public lumo::ctl::Host {
public:
    void emit(std::string_view event, std::string_view payload_json) override {
        record(std::string(event), parse(payload_json));
    }
    std::optional<std::filesystem::path> resource_dir() const override { return std::nullopt; }

    std::optional<std::filesystem::path> save_file_dialog(std::span<const lumo::ctl::DialogFilter> filters,
                                                          std::string_view proposed_name) override {
        Json names = Json::array();
        for (const auto& f : filters) names.push_back({{"name", f.name}, {"extensions", f.extensions}});
        record("dialog:save", {{"filters", names}, {"proposed", std::string(proposed_name)}});
        return next_answer();
    }
    std::optional<std::filesystem::path> pick_folder_dialog() override {
        record("dialog:folder", nullptr);
        return next_answer();
    }
    void hide_window(std::string_view label) override { record("window:hide", std::string(label)); }
    void request_exit(int code) override { record("app:exit", code); }

    void answer_next_dialog(std::optional<std::filesystem::path> answer) {
        std::lock_guard lock(mutex_);
        answers_.push_back(std::move(answer));
    }
    // The calls not reported yet.
    std::vector<HostCall> take() {
        std::lock_guard lock(mutex_);
        std::vector<HostCall> out(calls_.begin() + static_cast<std::ptrdiff_t>(reported_), calls_.end());
        reported_ = calls_.size();
        return out;
    }
    // Waits for a "wall://event" of the kind among the calls not reported yet.
    bool wait_event(const std::string& kind, std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] {
            for (std::size_t i = reported_; i < calls_.size(); ++i) {
                const auto& c = calls_[i];
                if (c.name == "wall://event" && c.payload.is_object() && c.payload.value("event", "") == kind) return true;
            }
            return false;
        });
    }

private:
    static Json parse(std::string_view text) {
        auto parsed = Json::parse(text, nullptr, false);
        return parsed.is_discarded() ? Json(std::string(text)) : parsed;
    }
    void record(std::string name, Json payload) {
        std::lock_guard lock(mutex_);
        calls_.push_back({std::move(name), std::move(payload)});
        changed_.notify_all();
    }
    std::optional<std::filesystem::path> next_answer() {
        std::lock_guard lock(mutex_);
        if (answers_.empty()) return std::nullopt;
        auto answer = std::move(answers_.front());
        answers_.pop_front();
        return answer;
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<HostCall> calls_;
    std::size_t reported_ = 0;
    std::deque<std::optional<std::filesystem::path>> answers_;
};

// Counts the renderer processes that pass through the child slot.
class StartWatcher {
public:
    explicit StartWatcher(lumo::ctl::App& app)
        : thread_([this, &app](std::stop_token stop) {
              while (!stop.stop_requested()) {
                  look(app);
                  std::this_thread::sleep_for(1ms);
              }
          }) {}
    void look(lumo::ctl::App& app) {
        const pid_t pid = slot_pid(app);
        std::lock_guard lock(mutex_);
        if (pid > 0) seen_.insert(pid);
    }
    std::size_t starts() {
        std::lock_guard lock(mutex_);
        return seen_.size();
    }
    static pid_t slot_pid(lumo::ctl::App& app) {
        std::lock_guard lock(app.state().child_lock);
        return app.state().child.running ? app.state().child.running->child.pid() : 0;
    }

private:
    std::mutex mutex_;
    std::set<pid_t> seen_;
    std::jthread thread_;
};

std::string trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r");
    return std::string(text.substr(first, last - first + 1));
}

std::optional<long> parse_wait_ms(const std::string& text) {
    try {
        std::size_t used = 0;
        const long n = std::stol(text, &used);
        if (used != text.size() || n < 0) return std::nullopt;
        return n;
    } catch (...) {
        return std::nullopt;
    }
}

// Whether the process has ended: no such process, or one that is a zombie waiting to be reaped.
bool process_ended(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text)) return true;
    const auto close = text.rfind(')');
    return close == std::string::npos || close + 2 >= text.size() || text[close + 2] == 'Z' || text[close + 2] == 'X';
}

Json host_calls(RecordingHost& host) {
    Json events = Json::array();
    for (auto& c : host.take()) events.push_back({{"name", c.name}, {"payload", c.payload}});
    return events;
}

int run_controller(inspect::Args args) {
    static const inspect::Command self{"controller", "[--renderer PATH] --script FILE|-", run_controller};
    std::optional<std::string> script_path;
    std::string renderer = inspect::lumo_program();
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i + 1 >= args.size()) return inspect::usage(self);
        if (args[i] == "--script") {
            script_path = args[++i];
        } else if (args[i] == "--renderer") {
            renderer = args[++i];
        } else {
            return inspect::usage(self);
        }
    }
    if (!script_path) return inspect::usage(self);
    std::string script;
    if (*script_path == "-") {
        std::ostringstream in;
        in << std::cin.rdbuf();
        script = std::move(in).str();
    } else {
        std::string error;
        if (!inspect::read_file(*script_path, script, error)) return inspect::fail(error);
    }

    lumo::Settings settings = lumo::Settings::load();
    // As at start-up: a folder that no longer holds its data is not applied, and the search runs.
    if (settings.lazer_dir) (void)lumo::lazer::set_manual_dir(std::filesystem::path(*settings.lazer_dir));
    if (settings.stable_dir) (void)lumo::stable::set_manual_dir(std::filesystem::path(*settings.stable_dir));

    auto host = std::make_shared<RecordingHost>();
    auto app = lumo::ctl::App::create(host, std::move(settings), lumo::ctl::RendererLaunch{renderer, {"lumo"}});
    Json steps = Json::array();
    std::size_t starts = 0;
    {
        StartWatcher watcher(*app);
        lumo::commands::Runtime runtime;
        std::istringstream lines(script);
        std::size_t line_number = 0;
        pid_t last_pid = 0;  // the renderer last seen in the slot after a step
        for (std::string raw; std::getline(lines, raw);) {
            ++line_number;
            const std::string line = trim(raw);
            if (line.empty() || line.starts_with('#')) continue;
            Json step = {{"line", line_number}, {"text", line}};
            const auto space = line.find(' ');
            const std::string word = line.substr(0, space);
            const std::string rest = space == std::string::npos ? std::string() : trim(line.substr(space + 1));
            if (word == "@wait") {
                const auto gap = rest.find(' ');
                const std::string kind = rest.substr(0, gap);
                const auto ms =
                    gap == std::string::npos ? std::optional<long>(5000) : parse_wait_ms(trim(rest.substr(gap + 1)));
                if (kind.empty() || !ms) return inspect::fail("line " + std::to_string(line_number) + ": @wait EVENT [MS]");
                step["wait"] = kind;
                step["found"] = host->wait_event(kind, std::chrono::milliseconds(*ms));
            } else if (word == "@sleep") {
                const auto ms = parse_wait_ms(rest);
                if (!ms) return inspect::fail("line " + std::to_string(line_number) + ": @sleep MS");
                std::this_thread::sleep_for(std::chrono::milliseconds(*ms));
            } else if (word == "@kill") {
                const pid_t pid = StartWatcher::slot_pid(*app);
                if (pid > 0) ::kill(pid, SIGKILL);
                step["killed"] = pid > 0 ? Json(pid) : Json(nullptr);
            } else if (word == "@quit") {
                auto sent = lumo::ctl::send(*app, lumo::Command(lumo::Command::Quit{}));
                step["sent"] = sent ? Json(true) : Json(sent.error().root());
            } else if (word == "@wait-exit") {
                const auto ms = rest.empty() ? std::optional<long>(5000) : parse_wait_ms(rest);
                if (!ms) return inspect::fail("line " + std::to_string(line_number) + ": @wait-exit [MS]");
                const pid_t pid = last_pid;
                const auto began = std::chrono::steady_clock::now();
                const auto until = began + std::chrono::milliseconds(*ms);
                bool ended = pid <= 0 || process_ended(pid);
                while (!ended && std::chrono::steady_clock::now() < until) {
                    std::this_thread::sleep_for(1ms);
                    ended = process_ended(pid);
                }
                step["pid"] = pid > 0 ? Json(pid) : Json(nullptr);
                step["ended"] = ended;
                step["waited_ms"] = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began).count();
            } else if (word == "@restore") {
                auto restored = lumo::ctl::restore_playback(*app);
                step["restored"] = restored ? Json(*restored) : Json(restored.error().root());
            } else if (word == "@dialog") {
                if (rest.empty()) return inspect::fail("line " + std::to_string(line_number) + ": @dialog PATH|cancel");
                host->answer_next_dialog(rest == "cancel" ? std::nullopt : std::optional<std::filesystem::path>(rest));
            } else if (word.starts_with('@')) {
                return inspect::fail("line " + std::to_string(line_number) + ": unknown directive " + word);
            } else {
                const std::string arguments = rest.empty() ? std::string("{}") : rest;
                step["command"] = word;
                auto parsed = Json::parse(arguments, nullptr, false);
                step["arguments"] = parsed.is_discarded() ? Json(arguments) : parsed;
                std::mutex mutex;
                std::condition_variable answered;
                std::optional<std::pair<bool, std::string>> answer;
                lumo::commands::invoke(app, runtime, word, arguments, "main", lumo::commands::Reply([&](bool ok, std::string text) {
                                           std::lock_guard lock(mutex);
                                           answer.emplace(ok, std::move(text));
                                           answered.notify_all();
                                       }));
                std::unique_lock lock(mutex);
                // The reply always comes (every path answers); the wait has no limit of its own.
                answered.wait(lock, [&] { return answer.has_value(); });
                if (answer->first) {
                    auto reply = Json::parse(answer->second, nullptr, false);
                    step["reply"] = reply.is_discarded() ? Json(answer->second) : reply;
                } else {
                    step["error"] = answer->second;
                }
            }
            watcher.look(*app);
            step["events"] = host_calls(*host);
            const pid_t now_in_slot = StartWatcher::slot_pid(*app);
            if (now_in_slot > 0) last_pid = now_in_slot;
            step["renderer_pid"] = now_in_slot > 0 ? Json(now_in_slot) : Json(nullptr);
            steps.push_back(std::move(step));
        }
        watcher.look(*app);
        starts = watcher.starts();
    }
    // The run time has joined its tasks; now the renderer is stopped as at exit, and its pump's
    // last events are awaited so that they are reported too.
    lumo::ctl::on_exit(*app);
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (app.use_count() > 1 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
    return inspect::print({{"steps", steps}, {"exit_events", host_calls(*host)}, {"renderer_starts", starts}});
}

const inspect::Registration controller_registration{"controller", "[--renderer PATH] --script FILE|-", run_controller};

} // namespace
