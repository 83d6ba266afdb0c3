#pragma once
// What the controller and the page's commands need of the application host: a named host event
// sent to every listener of the page, the application's resource folder, the native dialogs,
// hiding a window and asking the application to exit. The shell's host core implements it; the
// tests hand in a recording fake.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lumo::ctl {

// One entry of a save dialog's type list: a label and the file name extensions it stands for,
// without their dots ("log").
struct DialogFilter {
    std::string name;
    std::vector<std::string> extensions;
};

class Host {
public:
    virtual ~Host() = default;

    // Sends `event` ("wall://event", …) with a JSON payload to every listener. Delivery is the
    // host's business: nothing the controller does waits on it or fails with it.
    virtual void emit(std::string_view event, std::string_view payload_json) = 0;
    // The folder the application's bundled files live in; none when it cannot be determined.
    virtual std::optional<std::filesystem::path> resource_dir() const = 0;

    // The native dialogs wait for the user, so callers run them on the pool for blocking work,
    // never on the host's main thread. None when the user cancels, or when the host has no
    // dialogs to show (the default).
    virtual std::optional<std::filesystem::path> save_file_dialog(std::span<const DialogFilter> filters,
                                                                  std::string_view proposed_name) {
        (void)filters;
        (void)proposed_name;
        return std::nullopt;
    }
    virtual std::optional<std::filesystem::path> pick_folder_dialog() { return std::nullopt; }

    // Hides the window with this label ("main"); nothing when there is none.
    virtual void hide_window(std::string_view label) { (void)label; }
    // Minimises (iconifies) it: what closing to the tray does where no tray host could bring a
    // hidden window back.
    virtual void minimise_window(std::string_view label) { (void)label; }
    // Asks the application to exit with the code once the current handler returns.
    virtual void request_exit(int code) { (void)code; }
};

} // namespace lumo::ctl
