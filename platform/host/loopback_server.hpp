#pragma once
// The back-end that serves the page and its bridge to a browser, for tests: an HTTP server on
// 127.0.0.1 (a random port) where every path lies under a random token. The page comes from the
// asset table, `POST invoke` carries one bridge message and its reply, `GET events` streams the
// host events of the page that listens, and `test/…` lets a test do what a user of the real
// window would (close it, answer a dialog, pick a tray entry). Windows are a model: shown,
// hidden, minimised, destroyed, with title, size and theme; a fetch of `index.html` is a new
// document in window "main". A connection that keeps the server waiting for a request (silent,
// or sending its head or body too slowly) is closed after the idle time-out; an answer being
// prepared or an open event stream is no wait.

#include "platform/host/backend.hpp"
#include "platform/sys/error.hpp"

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumo::host {

// The page's requests come from the same machine whole, in well under a millisecond; a client
// that takes seconds to send one is stuck or hostile. A browser that finds a kept-alive
// connection closed sends its request again on a new one.
inline constexpr std::chrono::milliseconds loopback_idle_timeout{30'000};

struct LoopbackAsset {
    std::string content_type;
    std::string bytes;
};
using AssetLookup = std::function<std::optional<LoopbackAsset>(std::string_view path)>;

// What a dialog was asked for, as the test control `dialogs` lists it.
struct DialogAsk {
    std::string kind;  // "folder", "open", "save"
    std::string title;
    std::vector<FileFilter> filters;
    std::string proposed_name;
};

// The dialogs of the test host: the answers a test scripted, per kind, in order (none queued:
// cancelled), and every ask. Any thread.
class ScriptedDialogs {
public:
    void script(const std::string& kind, std::optional<std::string> answer);
    std::optional<std::string> ask(DialogAsk ask);
    std::vector<DialogAsk> asked() const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::deque<std::optional<std::string>>> answers_;
    std::vector<DialogAsk> asked_;
};

class LoopbackServer final : public Backend {
public:
    struct Options {
        AssetLookup assets;
        // The Content-Security-Policy every asset is sent with.
        std::string csp;
        // The application's own controls (`tray` with body {id}, `tray-click`, `hold`, `release`),
        // run on the loop: the JSON text they answer with ("": null). The body is "null" for a GET.
        std::function<std::string(std::string_view control, std::string_view body_json)> on_control;
        std::size_t event_backlog = 0;  // 0: the default bound
        std::chrono::milliseconds idle_timeout{0};  // 0: loopback_idle_timeout
    };

    static Result<std::unique_ptr<LoopbackServer>> start(Options options);
    ~LoopbackServer() override;

    std::uint16_t port() const;
    const std::string& token() const;
    // http://127.0.0.1:<port>/<token>/index.html
    std::string page_url() const;
    ScriptedDialogs& dialogs();

    void attach(BackendEvents& events) override;
    Result<void> create_window(const WindowSpec& spec) override;
    bool has_window(std::string_view label) const override;
    std::optional<PageRef> current_page(std::string_view label) const override;
    void show_window(std::string_view label) override;
    void hide_window(std::string_view label) override;
    void unminimise_window(std::string_view label) override;
    void minimise_window(std::string_view label) override;
    void focus_window(std::string_view label) override;
    void destroy_window(std::string_view label) override;
    void set_theme(std::string_view label, Theme theme) override;
    void deliver_event(const PageRef& page, std::string_view name, std::string_view payload_json) override;
    std::optional<std::filesystem::path> open_file_dialog(std::string_view label, std::string_view title,
                                                          const std::vector<FileFilter>& filters) override;
    void post(std::function<void()> job) override;
    void run(std::function<void()> ready) override;
    void stop() override;

    struct State;

private:
    explicit LoopbackServer(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

} // namespace lumo::host
