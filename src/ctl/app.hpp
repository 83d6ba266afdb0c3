#pragma once
// The application handle of the control process: its shared state, the host it talks to, and
// how the renderer is started. Always owned by a shared pointer: every renderer's event pump
// holds a handle of its own for as long as it reads.

#include "src/ctl/host.hpp"
#include "src/ctl/wall_state.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumo::ctl {

// How the renderer is started: the program (none: this executable, through /proc/self/exe) and
// the control process's own arguments, program path first, which the `--preview` options are
// taken from.
struct RendererLaunch {
    std::optional<std::filesystem::path> program;
    std::vector<std::string> control_args;
};

// When an App has one, no renderer is ever started: each command line send() would write goes
// here instead (the inspection tool runs the controller on real data this way).
using CommandRecorder = std::function<void(std::string_view line)>;

class App : public std::enable_shared_from_this<App> {
public:
    static std::shared_ptr<App> create(std::shared_ptr<Host> host, Settings settings, RendererLaunch launch = {},
                                       CommandRecorder recorder = {}) {
        return std::shared_ptr<App>(
            new App(std::move(host), std::move(settings), std::move(launch), std::move(recorder)));
    }

    WallState& state() { return state_; }
    Host& host() { return *host_; }
    const RendererLaunch& launch() const { return launch_; }
    const CommandRecorder& recorder() const { return recorder_; }

private:
    App(std::shared_ptr<Host> host, Settings settings, RendererLaunch launch, CommandRecorder recorder)
        : host_(std::move(host)), state_(std::move(settings)), launch_(std::move(launch)), recorder_(std::move(recorder)) {}

    std::shared_ptr<Host> host_;
    WallState state_;
    RendererLaunch launch_;
    CommandRecorder recorder_;
};

} // namespace lumo::ctl
