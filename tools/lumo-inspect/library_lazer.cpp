// lumo-inspect library lazer [DIR] [--covers]: the osu!lazer library as the program loads it,
// from DIR chosen as the manual folder (its storage.ini applies) or from the folder the program
// finds. With --covers each set also gets its cover's MIME type and data URL length.

#include "tools/lumo-inspect/library_command.hpp"

#include "src/lazer/data_dir.hpp"
#include "src/lazer/library_load.hpp"
#include "src/lazer/set_cover.hpp"
#include "src/library/library_json.hpp"
#include "src/protocol/json_writer.hpp"

namespace {

// The page's own writer gives the records' JSON form; this only lays them out.
template <class T>
inspect::Json record(const T& value) {
    std::string text;
    lumo::protocol::JsonWriter out(text);
    lumo::write_record(out, value);
    return inspect::Json::parse(text);
}

inspect::Json cover_of(const std::filesystem::path& data_dir, const lumo::LibrarySet& set) {
    const auto url = lumo::lazer::set_cover(data_dir, set);
    if (!url) return nullptr;
    inspect::Json cover = inspect::Json::object();
    cover["mime"] = url->substr(5, url->find(';') - 5);
    cover["length"] = url->size();
    return cover;
}

int run(inspect::Args args) {
    static const inspect::Command self{"library lazer", "[DIR] [--covers]", run};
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
        if (auto set = lumo::lazer::set_manual_dir(*dir); !set) return inspect::fail(set.error().root());
    }
    const auto realm = lumo::lazer::realm_path();
    if (!realm) return inspect::fail("no osu!lazer data folder found");
    auto library = lumo::lazer::load_library(*realm);
    if (!library) return inspect::fail(library.error().root());

    inspect::Json out = inspect::Json::object();
    out["source"] = "lazer";
    out["realm_path"] = realm->string();
    inspect::Json sets = inspect::Json::array();
    for (const auto& set : library->sets) {
        inspect::Json item = record(set);
        if (covers) item["cover"] = cover_of(realm->parent_path(), set);
        sets.push_back(std::move(item));
    }
    out["sets"] = std::move(sets);
    inspect::Json collections = inspect::Json::array();
    for (const auto& collection : library->collections) collections.push_back(record(collection));
    out["collections"] = std::move(collections);
    inspect::Json skins = inspect::Json::array();
    for (const auto& skin : library->skins) {
        inspect::Json files = inspect::Json::array();
        for (const auto& file : skin.files) files.push_back(record(file));
        skins.push_back({{"id", skin.id}, {"name", skin.name}, {"creator", skin.creator}, {"files", std::move(files)}});
    }
    out["skins"] = std::move(skins);
    return inspect::print(out);
}

const inspect::library::Registration registration{"lazer", "[DIR] [--covers]", run};

} // namespace
