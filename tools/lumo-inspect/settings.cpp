// lumo-inspect settings [FILE]: the settings record as the control panel would receive it, read
// from FILE or from settings.json in the application data folder; or why it would fall back to
// the defaults. The file is only read (a refused file is not moved aside).

#include "tools/lumo-inspect/command.hpp"

#include "platform/sys/paths.hpp"
#include "src/settings/settings.hpp"

#include <iostream>

namespace {

int run_settings(inspect::Args args) {
    static const inspect::Command self{"settings", "[FILE]", run_settings};
    if (args.size() > 1) return inspect::usage(self);

    std::filesystem::path file;
    if (args.empty()) {
        const auto folder = lumo::sys::app_data_dir();
        if (!folder) return inspect::fail("no application data folder (neither XDG_CONFIG_HOME nor a home folder)");
        file = *folder / lumo::Settings::file_name;
    } else {
        file = args[0];
    }

    const auto settings = lumo::Settings::read_file(file);
    if (!settings) return inspect::fail("falls back to the defaults: " + settings.error().message());
    // Our own writer, not the JSON library's: floats keep their shortest text at their width.
    std::cout << settings->to_pretty() << '\n';
    return 0;
}

const inspect::Registration settings_registration{"settings", "[FILE]", run_settings};

} // namespace
