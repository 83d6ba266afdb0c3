#pragma once
// The controller's view of the application host: host events, the resource folder, the native
// dialogs, hiding a window and exiting, all handed to the host core.

#include "platform/host/core.hpp"
#include "platform/host/file_dialogs.hpp"
#include "src/ctl/host.hpp"

namespace lumo::shell {

class AppHost final : public ctl::Host {
public:
    // Made on the main thread; `dialogs` shows its dialogs above the main window.
    AppHost(host::Core& core, host::FileDialogs dialogs) : core_(core), dialogs_(std::move(dialogs)) {}

    void emit(std::string_view event, std::string_view payload_json) override { core_.emit(event, payload_json); }
    std::optional<std::filesystem::path> resource_dir() const override { return core_.resource_dir(); }
    std::optional<std::filesystem::path> save_file_dialog(std::span<const ctl::DialogFilter> filters,
                                                          std::string_view proposed_name) override;
    std::optional<std::filesystem::path> pick_folder_dialog() override;
    void hide_window(std::string_view label) override;
    void request_exit(int code) override { core_.request_exit(code); }

private:
    host::Core& core_;
    host::FileDialogs dialogs_;
};

} // namespace lumo::shell
