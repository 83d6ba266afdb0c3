#pragma once
// The controller on a private copy of the application data folder, for `track` and `restore`:
// settings.json and path-cache.json are copied into a temporary folder that stands in for it
// (XDG_CONFIG_HOME), the manual osu! folders of the settings are applied as start-up does, and
// the renderer is replaced by a recorder of the lines sent. Real data is only read.

#include "src/ctl/app.hpp"

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace inspect {

class ControllerSandbox {
public:
    // Fails (with the reason) when the temporary folder cannot be made.
    static std::unique_ptr<ControllerSandbox> open(std::string& error);
    ~ControllerSandbox();
    ControllerSandbox(const ControllerSandbox&) = delete;
    ControllerSandbox& operator=(const ControllerSandbox&) = delete;

    lumo::ctl::App& app() { return *app_; }
    std::vector<std::string> sent();
    // The payloads of one host event, in order.
    std::vector<std::string> emitted(std::string_view event);

private:
    struct Host;
    struct Log;
    ControllerSandbox() = default;

    std::filesystem::path root_;
    std::shared_ptr<Log> log_;
    std::shared_ptr<lumo::ctl::App> app_;
};

} // namespace inspect
