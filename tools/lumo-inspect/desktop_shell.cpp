// lumo-inspect desktop-shell: the process the desktop shell's restart would end (its pid, its
// command line, the desktop window it owns), or why none is found. It ends nothing.

#include "src/commands/shell_restart.hpp"
#include "tools/lumo-inspect/command.hpp"

#include <fmt/format.h>

#include <unistd.h>

namespace {

int run_desktop_shell(inspect::Args args);

const inspect::Registration desktop_shell_registration("desktop-shell", "", run_desktop_shell);

int run_desktop_shell(inspect::Args args) {
    if (!args.empty()) {
        for (const auto& command : inspect::commands()) {
            if (command.name == "desktop-shell") return inspect::usage(command);
        }
    }
    const auto self = static_cast<std::uint32_t>(::getpid());
    const auto found = lumo::commands::find_shell_process([self](std::uint32_t pid) { return pid == self; });
    inspect::Json doc;
    if (!found) {
        doc["pid"] = nullptr;
        doc["argv"] = nullptr;
        doc["window"] = nullptr;
        doc["error"] = found.error().root();
        return inspect::print(doc);
    }
    doc["pid"] = found->shell.pid;
    doc["argv"] = found->argv;
    doc["window"] = fmt::format("0x{:x}", found->shell.window);
    doc["error"] = nullptr;
    return inspect::print(doc);
}

} // namespace
