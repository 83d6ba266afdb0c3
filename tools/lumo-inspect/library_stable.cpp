// lumo-inspect library stable [DIR] [--covers]: the osu!stable library as the program loads it,
// from DIR chosen as the manual folder or from the installation the program finds. With
// --covers each set also gets its cover's MIME type and data URL length.

#include "tools/lumo-inspect/library_command.hpp"
#include "tools/lumo-inspect/library_listing.hpp"

#include "src/stable/install_dir.hpp"
#include "src/stable/library_load.hpp"
#include "src/stable/manual_dir.hpp"
#include "src/stable/set_cover.hpp"

namespace {

int run_library_stable(inspect::Args args) {
    static const inspect::Command self{"library stable", "[DIR] [--covers]", run_library_stable};
    const auto parsed = inspect::library::parse_listing_args(args);
    if (!parsed) return inspect::usage(self);
    if (parsed->dir) {
        if (auto set = lumo::stable::set_manual_dir(*parsed->dir); !set) return inspect::fail(set.error().root());
    }
    const auto folder = lumo::stable::find_install_dir();
    if (!folder) return inspect::fail("no osu!stable installation found");
    auto library = lumo::stable::load_library(*folder);
    if (!library) return inspect::fail(library.error().root());

    inspect::Json out = inspect::Json::object();
    out["source"] = "stable";
    out["folder"] = folder->string();
    inspect::library::CoverOf cover_of;
    if (parsed->covers) cover_of = [](const lumo::LibrarySet& set) { return lumo::stable::set_cover(set); };
    inspect::library::write_library(out, *library, cover_of);
    return inspect::print(out);
}

const inspect::library::Registration library_stable_registration{"stable", "[DIR] [--covers]", run_library_stable};

} // namespace
