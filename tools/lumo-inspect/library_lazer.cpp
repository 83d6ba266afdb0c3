// lumo-inspect library lazer [DIR] [--covers]: the osu!lazer library as the program loads it,
// from DIR chosen as the manual folder (its storage.ini applies) or from the folder the program
// finds. With --covers each set also gets its cover's MIME type and data URL length.

#include "tools/lumo-inspect/library_command.hpp"
#include "tools/lumo-inspect/library_listing.hpp"

#include "src/lazer/data_dir.hpp"
#include "src/lazer/library_load.hpp"
#include "src/lazer/set_cover.hpp"

namespace {

int run_library_lazer(inspect::Args args) {
    static const inspect::Command self{"library lazer", "[DIR] [--covers]", run_library_lazer};
    const auto parsed = inspect::library::parse_listing_args(args);
    if (!parsed) return inspect::usage(self);
    if (parsed->dir) {
        if (auto set = lumo::lazer::set_manual_dir(*parsed->dir); !set) return inspect::fail(set.error().root());
    }
    const auto realm = lumo::lazer::realm_path();
    if (!realm) return inspect::fail("no osu!lazer data folder found");
    auto library = lumo::lazer::load_library(*realm);
    if (!library) return inspect::fail(library.error().root());

    inspect::Json out = inspect::Json::object();
    out["source"] = "lazer";
    out["realm_path"] = realm->string();
    inspect::library::CoverOf cover_of;
    if (parsed->covers) {
        cover_of = [data_dir = realm->parent_path()](const lumo::LibrarySet& set) {
            return lumo::lazer::set_cover(data_dir, set);
        };
    }
    inspect::library::write_library(out, *library, cover_of);
    return inspect::print(out);
}

const inspect::library::Registration library_lazer_registration{"lazer", "[DIR] [--covers]", run_library_lazer};

} // namespace
