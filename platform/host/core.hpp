#pragma once
// The application host's core, the same over every back-end: the configuration, the one command
// handler, host events sent to the pages that listen to them, application state kept by type,
// the windows found by label, the application's folders, and exiting with a code through the
// run events.
//
// Threads: `emit`, `request_exit`, `post` and the replies of invocations may be used from any
// thread; everything they cause runs on the back-end's main thread. Every other member is for
// the main thread.

#include "platform/host/backend.hpp"
#include "platform/host/host_config.hpp"
#include "platform/host/invocation.hpp"
#include "platform/sys/error.hpp"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>

namespace lumo::host {

enum class RunEventKind { Ready, ExitRequested, Exit };

struct RunEvent {
    RunEventKind kind = RunEventKind::Ready;
    int exit_code = 0;
};

// A window's close request as the window-event handler sees it: unless the handler prevents it,
// the window is destroyed.
struct CloseRequest {
    std::string label;
    bool prevented = false;
    void prevent() { prevented = true; }
};

class Core;
using CommandHandler = std::function<void(Core& core, Invocation invocation, InvokeReply reply)>;
using CloseHandler = std::function<void(Core& core, CloseRequest& request)>;
using RunEventHandler = std::function<void(Core& core, const RunEvent& event)>;
using SetupFn = std::function<Result<void>(Core& core)>;

class Core final : private BackendEvents {
public:
    // `program` is this executable's path (for the resource folder); none reads /proc/self/exe.
    Core(HostConfig config, Backend& backend, std::optional<std::filesystem::path> program = std::nullopt);
    ~Core() override;
    Core(const Core&) = delete;
    Core& operator=(const Core&) = delete;

    const HostConfig& config() const { return config_; }
    const std::string& version() const { return config_.version; }
    // `share/lumo` beside the folder that holds the executable (`…/bin/lumo` → `…/share/lumo`).
    std::optional<std::filesystem::path> resource_dir() const { return resource_dir_; }
    // The per-user folder named by the identifier; none without a home folder.
    std::optional<std::filesystem::path> data_dir() const;

    void set_command_handler(CommandHandler handler) { command_handler_ = std::move(handler); }
    void set_close_handler(CloseHandler handler) { close_handler_ = std::move(handler); }

    // Creates the main window (hidden), runs `setup` on the loop, then the loop until an exit is
    // requested. The exit code, or the error of creating the window or of `setup` (the loop is
    // stopped then, with no run events but Exit).
    Result<int> run(SetupFn setup, RunEventHandler on_run_event = {});

    // Any thread. Sends the event to every current page that listens to `name`.
    void emit(std::string_view name, std::string_view payload_json);
    // Any thread. Ends the loop with `code` after the ExitRequested run event.
    void request_exit(int code);
    // Any thread. Runs `job` on the main thread.
    void post(std::function<void()> job);

    // Application state, one object per type.
    template <class T>
    void manage(std::shared_ptr<T> value) {
        state_[std::type_index(typeid(T))] = std::move(value);
    }
    template <class T>
    std::shared_ptr<T> state() const {
        const auto it = state_.find(std::type_index(typeid(T)));
        if (it == state_.end()) return nullptr;
        return std::static_pointer_cast<T>(it->second);
    }

    // Windows by label. Creating one that exists fails; the others do nothing for a label that
    // has no window.
    Result<void> create_window(const WindowSpec& spec);
    bool has_window(std::string_view label) const { return backend_.has_window(label); }
    void show_window(std::string_view label) { backend_.show_window(label); }
    void hide_window(std::string_view label) { backend_.hide_window(label); }
    void unminimise_window(std::string_view label) { backend_.unminimise_window(label); }
    void minimise_window(std::string_view label) { backend_.minimise_window(label); }
    void focus_window(std::string_view label) { backend_.focus_window(label); }
    void destroy_window(std::string_view label) { backend_.destroy_window(label); }
    void set_theme(std::string_view label, Theme theme) { backend_.set_theme(label, theme); }

private:
    struct Life;

    void page_message(const PageRef& page, std::string_view message, Respond respond) override;
    void page_started(const PageRef& page) override;
    void close_requested(std::string_view label) override;
    void window_destroyed(std::string_view label) override;

    void host_call(const PageRef& page, const std::string& cmd, const std::string& args_json, InvokeReply reply);
    void deliver(const std::string& name, const std::string& payload_json);
    void exit_now(int code);

    struct Listeners {
        std::uint64_t generation = 0;
        std::set<std::string, std::less<>> names;
    };

    HostConfig config_;
    Backend& backend_;
    std::optional<std::filesystem::path> resource_dir_;
    CommandHandler command_handler_;
    CloseHandler close_handler_;
    RunEventHandler on_run_event_;
    std::map<std::string, Listeners, std::less<>> listeners_;
    std::unordered_map<std::type_index, std::shared_ptr<void>> state_;
    std::shared_ptr<Life> life_;
    std::optional<Error> setup_error_;
    int exit_code_ = 0;
    bool exiting_ = false;
};

} // namespace lumo::host
