// lumo-inspect library where [--lazer DIR]: where the osu! data folders are found, after choosing
// DIR as the manual osu!lazer folder when it is given.

#include "tools/lumo-inspect/library_command.hpp"

#include "src/lazer/data_dir.hpp"

namespace {

inspect::Json path_or_null(const std::optional<std::filesystem::path>& path) {
    return path ? inspect::Json(path->string()) : inspect::Json(nullptr);
}

int run(inspect::Args args) {
    static const inspect::Command self{"library where", "[--lazer DIR]", run};
    if (args.size() == 2 && args[0] == "--lazer") {
        if (auto set = lumo::lazer::set_manual_dir(std::filesystem::path(args[1])); !set) {
            return inspect::fail(set.error().message());
        }
    } else if (!args.empty()) {
        return inspect::usage(self);
    }
    inspect::Json lazer = inspect::Json::object();
    lazer["manual_dir"] = path_or_null(lumo::lazer::manual_dir());
    lazer["data_dir"] = path_or_null(lumo::lazer::find_data_dir());
    lazer["realm_path"] = path_or_null(lumo::lazer::realm_path());
    inspect::Json out = inspect::Json::object();
    out["lazer"] = std::move(lazer);
    return inspect::print(out);
}

const inspect::library::Registration registration{"where", "[--lazer DIR]", run};

} // namespace
