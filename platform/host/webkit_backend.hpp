#pragma once
// The desktop back-end of the host: GTK 3 windows holding a WebKitGTK 4.1 web view each. The page
// comes only from the embedded table under the `lumo` scheme (lumo://app/index.html), its bridge
// messages arrive through the script-message handler "lumo" and are answered through its reply,
// and host events are calls of the page's `lumoHost.__event` with name and payload as arguments.
// Navigation stays on the table's own addresses; new windows are refused.
//
// GTK must have been initialised (gtk_init_check) before one is made, on the thread that then
// runs it.

#include "platform/host/backend.hpp"
#include "platform/host/page_assets.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace lumo::host {

struct WebKitOptions {
    // Where the web view keeps local storage and its caches; none keeps nothing on disk.
    std::optional<std::filesystem::path> data_dir;
    bool developer_extras = false;
};

// $XDG_DATA_HOME/<identifier>/webview; none without a home folder.
std::optional<std::filesystem::path> webview_data_dir(std::string_view identifier);

class WebKitBackend final : public Backend {
public:
    WebKitBackend(PageAssets assets, WebKitOptions options);
    ~WebKitBackend() override;
    WebKitBackend(const WebKitBackend&) = delete;
    WebKitBackend& operator=(const WebKitBackend&) = delete;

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

    // For tests and benches: called on the main thread when a window's page has finished loading.
    void set_load_finished(std::function<void(const PageRef&)> observer);
    // The window's WebKitWebView (as a plain pointer, to keep WebKit's headers out of this one),
    // or null.
    void* web_view(std::string_view label) const;
    // The window's GtkWindow, or null.
    void* gtk_window(std::string_view label) const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

} // namespace lumo::host
