/*
 * Turns dialog requests into asks told apart by a kind string, "save" or "folder", and hands
 * window hiding to the core as a posted task.
 */
#include "tools/page-host/page_host_bridge.hpp"

namespace lumo::page_host {

std::optional<std::filesystem::path> PageHostBridge::save_file_dialog(std::span<const ctl::DialogFilter> filters,
                                                                      std::string_view proposed_name) {
    host::DialogAsk ask{"save", {}, {}, std::string(proposed_name)};
    for (const auto& f : filters) ask.filters.push_back(host::FileFilter{f.name, f.extensions});
    auto answer = dialogs_.ask(std::move(ask));
    // No answer becomes an empty optional, so callers must check before using the path.
    if (!answer) return std::nullopt;
    return std::filesystem::path(*answer);
}

std::optional<std::filesystem::path> PageHostBridge::pick_folder_dialog() {
    auto answer = dialogs_.ask(host::DialogAsk{"folder", {}, {}, {}});
    if (!answer) return std::nullopt;
    return std::filesystem::path(*answer);
}

void PageHostBridge::hide_window(std::string_view label) {
    // The task owns a copy of the label, as the caller's view could dangle if it runs after this
    // returns; the core is captured by reference and must outlive it.
    core_.post([&core = core_, label = std::string(label)] { core.hide_window(label); });
}

} // namespace lumo::page_host
