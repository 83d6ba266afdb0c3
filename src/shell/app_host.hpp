#pragma once
// The controller's view of the application host: host events, the resource folder, the file
// dialogs, hiding a window and exiting, all handed to the host core.

#include "platform/host/core.hpp"
#include "platform/host/file_dialogs.hpp"
#include "src/ctl/host.hpp"

#include <functional>

namespace lumo::shell {

// Shows a dialog and waits for its answer; called from workers, never from the main thread.
using AskDialog = std::function<host::DialogAnswer(const host::DialogRequest&)>;

class AppHost final : public ctl::Host {
public:
    // Made on the main thread. The desktop shows GTK's choosers above the main window; the test
    // host answers from a script.
    AppHost(host::Core& core, AskDialog ask) : core_(core), ask_(std::move(ask)) {}
    AppHost(host::Core& core, host::FileDialogs dialogs)
        : AppHost(core, [dialogs = std::move(dialogs)](const host::DialogRequest& r) { return dialogs.ask(r); }) {}

    void emit(std::string_view event, std::string_view payload_json) override { core_.emit(event, payload_json); }
    std::optional<std::filesystem::path> resource_dir() const override { return core_.resource_dir(); }
    std::optional<std::filesystem::path> save_file_dialog(std::span<const ctl::DialogFilter> filters,
                                                          std::string_view proposed_name) override;
    std::optional<std::filesystem::path> pick_folder_dialog() override;
    void hide_window(std::string_view label) override;
    void minimise_window(std::string_view label) override;
    void request_exit(int code) override { core_.request_exit(code); }

private:
    host::Core& core_;
    AskDialog ask_;
};

} // namespace lumo::shell
