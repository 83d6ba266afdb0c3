#pragma once
// The seam between the host core and a web-view back-end (the WebKitGTK window, or the loopback
// server that serves the same page to a browser). The core owns commands, host events, state and
// the window table's rules; a back-end owns the event loop, the windows and the pages in them.
//
// Threads: every member of both interfaces is called on the back-end's main thread (the thread
// that runs `run`), except `post`, which any thread may call.

#include "platform/host/window_spec.hpp"
#include "platform/sys/error.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumo::host {

// One document shown in a window. A reload, a navigation or a re-created window gives the label
// a new generation, so whatever was meant for the old document can be told apart and dropped.
struct PageRef {
    std::string label;
    std::uint64_t generation = 0;

    friend bool operator==(const PageRef&, const PageRef&) = default;
};

// Hands the reply text of one page message back to the page that sent it. The core calls it at
// most once, on the main thread, and only while that page is still the label's current one.
using Respond = std::function<void(std::string reply_json)>;

// One entry of an open-file dialog's type list: a label and extensions without their dots.
struct FileFilter {
    std::string name;
    std::vector<std::string> extensions;
};

// What a back-end reports to the core.
class BackendEvents {
public:
    virtual ~BackendEvents() = default;

    // A message of the page's bridge script, as the text the page sent.
    virtual void page_message(const PageRef& page, std::string_view message, Respond respond) = 0;
    // A new document started loading in the window (its listeners are gone).
    virtual void page_started(const PageRef& page) = 0;
    // The user (or the window manager) asks to close the window. The core decides: it destroys
    // the window through `destroy_window` or leaves it open.
    virtual void close_requested(std::string_view label) = 0;
    // The window is gone, whoever destroyed it.
    virtual void window_destroyed(std::string_view label) = 0;
};

class Backend {
public:
    virtual ~Backend() = default;

    // Called once by the core before anything else.
    virtual void attach(BackendEvents& events) = 0;

    virtual Result<void> create_window(const WindowSpec& spec) = 0;
    virtual bool has_window(std::string_view label) const = 0;
    // The label's current document; none when the window is gone or holds no document yet.
    virtual std::optional<PageRef> current_page(std::string_view label) const = 0;
    virtual void show_window(std::string_view label) = 0;
    virtual void hide_window(std::string_view label) = 0;
    virtual void unminimise_window(std::string_view label) = 0;
    virtual void minimise_window(std::string_view label) = 0;
    virtual void focus_window(std::string_view label) = 0;
    virtual void destroy_window(std::string_view label) = 0;
    virtual void set_theme(std::string_view label, Theme theme) = 0;

    // Delivers a host event to one document; dropped when that document is no longer shown.
    virtual void deliver_event(const PageRef& page, std::string_view name, std::string_view payload_json) = 0;

    // A native open-file dialog for the window; none when cancelled or when the back-end has none.
    virtual std::optional<std::filesystem::path> open_file_dialog(std::string_view label, std::string_view title,
                                                                  const std::vector<FileFilter>& filters) {
        (void)label;
        (void)title;
        (void)filters;
        return std::nullopt;
    }

    // Runs `job` on the main thread soon; callable from any thread, also before `run` and after
    // `stop` (jobs posted after the loop has ended are dropped).
    virtual void post(std::function<void()> job) = 0;
    // Runs the event loop until `stop`; `ready` runs once on the loop as it starts.
    virtual void run(std::function<void()> ready) = 0;
    virtual void stop() = 0;
};

} // namespace lumo::host
