// lumo-inspect autostart: the autostart entry as start-up reads it: its path (`file`, null
// without a configuration folder), whether anything is there (`exists`), whether the session
// would start Lumo from it (`enabled`) and its `Exec` value (null when it has none or cannot be
// read).

#include "tools/lumo-inspect/command.hpp"

#include "platform/sys/file.hpp"
#include "src/autostart/autostart.hpp"
#include "src/autostart/desktop_entry.hpp"

#include <filesystem>
#include <system_error>

namespace {

int run_autostart(inspect::Args args) {
    static const inspect::Command self{"autostart", "", run_autostart};
    if (!args.empty()) return inspect::usage(self);
    inspect::Json out = inspect::Json::object();
    const auto path = lumo::autostart::entry_path();
    out["file"] = path ? inspect::Json(path->string()) : inspect::Json(nullptr);
    std::error_code ec;
    out["exists"] = path && std::filesystem::exists(std::filesystem::symlink_status(*path, ec));
    out["enabled"] = lumo::autostart::is_enabled();
    inspect::Json exec = nullptr;
    if (path) {
        if (const auto text = lumo::sys::read_file(*path)) {
            if (const auto value = lumo::autostart::read_entry(*text).exec) exec = *value;
        }
    }
    out["exec"] = std::move(exec);
    return inspect::print(out);
}

const inspect::Registration autostart_registration{"autostart", "", run_autostart};

} // namespace
