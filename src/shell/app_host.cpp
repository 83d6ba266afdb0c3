#include "src/shell/app_host.hpp"

namespace lumo::shell {

namespace {

std::optional<std::filesystem::path> chosen(const host::DialogAnswer& answer) {
    if (!answer || !*answer) return std::nullopt;
    return std::filesystem::path(**answer);
}

} // namespace

std::optional<std::filesystem::path> AppHost::save_file_dialog(std::span<const ctl::DialogFilter> filters,
                                                               std::string_view proposed_name) {
    host::DialogRequest request{host::DialogKind::save, {}, {}, std::string(proposed_name)};
    for (const auto& f : filters) request.filters.push_back(host::FileFilter{f.name, f.extensions});
    // Asked from a worker: the dialog itself runs on the main loop.
    return chosen(ask_(request));
}

std::optional<std::filesystem::path> AppHost::pick_folder_dialog() {
    return chosen(ask_(host::DialogRequest{host::DialogKind::folder, {}, {}, {}}));
}

void AppHost::hide_window(std::string_view label) {
    // Called from the main thread (a sync command) as well as from workers: handed to the loop,
    // never waited for.
    core_.post([core = &core_, label = std::string(label)] { core->hide_window(label); });
}

void AppHost::minimise_window(std::string_view label) {
    core_.post([core = &core_, label = std::string(label)] { core->minimise_window(label); });
}

} // namespace lumo::shell
