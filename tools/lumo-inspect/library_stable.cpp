// lumo-inspect library stable [DIR] [--covers]: the osu!stable library as the program loads it,
// from DIR chosen as the manual folder or from the installation the program finds. With
// --covers each set also gets its cover's MIME type and data URL length.

#include "tools/lumo-inspect/library_command.hpp"

#include "src/library/library_json.hpp"
#include "src/protocol/json_writer.hpp"
#include "src/stable/install_dir.hpp"
#include "src/stable/library_load.hpp"
#include "src/stable/manual_dir.hpp"
#include "src/stable/set_cover.hpp"

namespace {

// The page's own writer gives the records' JSON form; this only lays them out.
template <class T>
inspect::Json record(const T& value) {
    std::string text;
    lumo::protocol::JsonWriter out(text);
    lumo::write_record(out, value);
    return inspect::Json::parse(text);
}

inspect::Json cover_of(const lumo::LibrarySet& set) {
    const auto url = lumo::stable::set_cover(set);
    if (!url) return nullptr;
    inspect::Json cover = inspect::Json::object();
    cover["mime"] = url->substr(5, url->find(';') - 5);
    cover["length"] = url->size();
    return cover;
}

int run(inspect::Args args) {
    static const inspect::Command self{"library stable", "[DIR] [--covers]", run};
    bool covers = false;
    std::optional<std::filesystem::path> dir;
    for (const auto& arg : args) {
        if (arg == "--covers") {
            covers = true;
        } else if (!dir && !arg.starts_with("--")) {
            dir = arg;
        } else {
            return inspect::usage(self);
        }
    }
    if (dir) {
        if (auto set = lumo::stable::set_manual_dir(*dir); !set) return inspect::fail(set.error().root());
    }
    const auto folder = lumo::stable::find_install_dir();
    if (!folder) return inspect::fail("no osu!stable installation found");
    auto library = lumo::stable::load_library(*folder);
    if (!library) return inspect::fail(library.error().root());

    inspect::Json out = inspect::Json::object();
    out["source"] = "stable";
    out["folder"] = folder->string();
    inspect::Json sets = inspect::Json::array();
    for (const auto& set : library->sets) {
        inspect::Json item = record(set);
        if (covers) item["cover"] = cover_of(set);
        sets.push_back(std::move(item));
    }
    out["sets"] = std::move(sets);
    inspect::Json collections = inspect::Json::array();
    for (const auto& collection : library->collections) collections.push_back(record(collection));
    out["collections"] = std::move(collections);
    out["skins"] = inspect::Json::array();
    return inspect::print(out);
}

const inspect::library::Registration registration{"stable", "[DIR] [--covers]", run};

} // namespace
