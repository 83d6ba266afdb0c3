// lumo-inspect library where [--lazer DIR] [--stable DIR]: where the osu! data folders are
// found, after choosing DIR as the manual osu!lazer or osu!stable folder when it is given.

#include "tools/lumo-inspect/library_command.hpp"

#include "src/lazer/data_dir.hpp"
#include "src/stable/install_dir.hpp"
#include "src/stable/manual_dir.hpp"

namespace {

inspect::Json path_or_null(const std::optional<std::filesystem::path>& path) {
    return path ? inspect::Json(path->string()) : inspect::Json(nullptr);
}

int run_library_where(inspect::Args args) {
    static const inspect::Command self{"library where", "[--lazer DIR] [--stable DIR]", run_library_where};
    std::optional<std::string_view> lazer_dir, stable_dir;
    // Arguments are read in pairs, an option and its value, hence the step of two.
    for (std::size_t i = 0; i < args.size(); i += 2) {
        // Any name other than --lazer picks the stable slot here, even a wrong one. The test below
        // rejects wrong names before anything is stored, so the two have to stay in this order.
        auto& slot = args[i] == "--lazer" ? lazer_dir : stable_dir;
        // A filled slot means the option was repeated: "--lazer A --lazer B" prints the usage
        // instead of letting the last one win.
        if ((args[i] != "--lazer" && args[i] != "--stable") || i + 1 >= args.size() || slot) {
            return inspect::usage(self);
        }
        slot = args[i + 1];
    }
    // Both manual folders are set before the first lookup below, so the lookups run with the
    // choice in place. If either is refused, the command ends with that error and prints no JSON.
    if (lazer_dir) {
        if (auto set = lumo::lazer::set_manual_dir(std::filesystem::path(*lazer_dir)); !set) {
            return inspect::fail(set.error().message());
        }
    }
    if (stable_dir) {
        if (auto set = lumo::stable::set_manual_dir(std::filesystem::path(*stable_dir)); !set) {
            return inspect::fail(set.error().message());
        }
    }
    // A folder that is not found prints as null and the command still succeeds, unlike the lazer
    // and stable listings, which fail without one.
    inspect::Json lazer = inspect::Json::object();
    lazer["manual_dir"] = path_or_null(lumo::lazer::manual_dir());
    lazer["data_dir"] = path_or_null(lumo::lazer::find_data_dir());
    lazer["realm_path"] = path_or_null(lumo::lazer::realm_path());
    inspect::Json stable = inspect::Json::object();
    stable["manual_dir"] = path_or_null(lumo::stable::manual_dir());
    stable["install_dir"] = path_or_null(lumo::stable::find_install_dir());
    inspect::Json out = inspect::Json::object();
    out["lazer"] = std::move(lazer);
    out["stable"] = std::move(stable);
    return inspect::print(out);
}

const inspect::library::Registration library_where_registration{
    "where", "[--lazer DIR] [--stable DIR]", run_library_where};

} // namespace
