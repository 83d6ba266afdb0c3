/*
 * Runs the controller against a throwaway data folder and keeps what it sends and emits for later
 * reading. open() finds the real folder, redirects XDG_CONFIG_HOME, copies the files, and only
 * then loads the settings and creates the app; the isolation rests on that order. The app's host,
 * the line recorder and the sandbox share one Log, whose mutex guards both lists, so sent() and
 * emitted() hand out copies taken under the lock.
 */
#include "tools/lumo-inspect/controller_sandbox.hpp"

#include "platform/sys/paths.hpp"
#include "src/lazer/data_dir.hpp"
#include "src/stable/manual_dir.hpp"

#include <stdlib.h>

#include <system_error>

namespace inspect {

namespace fs = std::filesystem;

struct ControllerSandbox::Log {
    std::mutex mutex;
    std::vector<std::string> sent;
    std::vector<std::pair<std::string, std::string>> emitted;
};

struct ControllerSandbox::Host : lumo::ctl::Host {
    explicit Host(std::shared_ptr<Log> log) : log(std::move(log)) {}
    void emit(std::string_view event, std::string_view payload) override {
        std::lock_guard lock(log->mutex);
        log->emitted.emplace_back(event, payload);
    }
    std::optional<fs::path> resource_dir() const override { return std::nullopt; }
    std::shared_ptr<Log> log;
};

std::unique_ptr<ControllerSandbox> ControllerSandbox::open(std::string& error) {
    // Asked before XDG_CONFIG_HOME changes; asked afterwards, it would name the copy, leaving
    // nothing to copy from.
    const auto real = lumo::sys::app_data_dir();
    std::string pattern = (fs::temp_directory_path() / "lumo-inspect-XXXXXX").string();
    // mkdtemp replaces the six X's in place, so from here on pattern holds the folder's actual
    // name.
    if (::mkdtemp(pattern.data()) == nullptr) {
        error = std::error_code(errno, std::generic_category()).message();
        return nullptr;
    }
    std::unique_ptr<ControllerSandbox> sandbox(new ControllerSandbox());
    // Set at once, so that the destructor can remove the folder if a later step throws.
    sandbox->root_ = pattern;
    ::setenv("XDG_CONFIG_HOME", pattern.c_str(), 1);
    const auto copy = lumo::sys::app_data_dir();
    std::error_code ec;
    fs::create_directories(*copy, ec);
    if (real) {
        for (const char* name : {"settings.json", "path-cache.json"}) {
            if (fs::is_regular_file(*real / name, ec)) fs::copy_file(*real / name, *copy / name, ec);
        }
    }

    lumo::Settings settings = lumo::Settings::load();
    // Start-up's own order: the manual folders first, a refused one simply not chosen.
    if (settings.lazer_dir) (void)lumo::lazer::set_manual_dir(fs::path(*settings.lazer_dir));
    if (settings.stable_dir) (void)lumo::stable::set_manual_dir(fs::path(*settings.stable_dir));

    sandbox->log_ = std::make_shared<Log>();
    // The lambda owns its own reference to the Log instead of pointing at the sandbox.
    auto recorder = [log = sandbox->log_](std::string_view line) {
        std::lock_guard lock(log->mutex);
        log->sent.emplace_back(line);
    };
    sandbox->app_ = lumo::ctl::App::create(std::make_shared<Host>(sandbox->log_), std::move(settings), {},
                                           std::move(recorder));
    return sandbox;
}

ControllerSandbox::~ControllerSandbox() {
    std::error_code ec;
    // Failures go into ec instead of being thrown out of the destructor.
    fs::remove_all(root_, ec);
}

std::vector<std::string> ControllerSandbox::sent() {
    std::lock_guard lock(log_->mutex);
    return log_->sent;
}

std::vector<std::string> ControllerSandbox::emitted(std::string_view event) {
    std::lock_guard lock(log_->mutex);
    std::vector<std::string> out;
    for (const auto& [name, payload] : log_->emitted) {
        if (name == event) out.push_back(payload);
    }
    return out;
}

} // namespace inspect
