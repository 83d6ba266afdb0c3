#pragma once
// What the controller and the commands need of the host (ctl::Host), served by the host core over
// the loopback back-end: events go to the page, dialogs take the answers a test scripted.

#include "platform/host/core.hpp"
#include "platform/host/loopback_server.hpp"
#include "src/ctl/host.hpp"

namespace lumo::page_host {

class PageHostBridge final : public ctl::Host {
public:
    PageHostBridge(host::Core& core, host::ScriptedDialogs& dialogs) : core_(core), dialogs_(dialogs) {}

    void emit(std::string_view event, std::string_view payload_json) override { core_.emit(event, payload_json); }
    std::optional<std::filesystem::path> resource_dir() const override { return core_.resource_dir(); }
    std::optional<std::filesystem::path> save_file_dialog(std::span<const ctl::DialogFilter> filters,
                                                          std::string_view proposed_name) override;
    std::optional<std::filesystem::path> pick_folder_dialog() override;
    void hide_window(std::string_view label) override;
    void request_exit(int code) override { core_.request_exit(code); }

private:
    host::Core& core_;
    host::ScriptedDialogs& dialogs_;
};

} // namespace lumo::page_host
