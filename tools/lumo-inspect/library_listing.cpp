/*
 * Turns the shared arguments and a loaded library into the form both listing commands print. Each
 * record goes through the page's writer and is parsed back into a JSON value, so that it can be
 * nested and extended. write_library then gathers these values into three arrays, asking the
 * caller's cover function for each set when there is one.
 */
#include "tools/lumo-inspect/library_listing.hpp"

#include "src/library/library_json.hpp"
#include "src/protocol/json_writer.hpp"

namespace inspect::library {

namespace {

// The page's own writer gives the records' JSON form; this only lays them out.
template <class T>
Json record(const T& value) {
    std::string text;
    lumo::protocol::JsonWriter out(text);
    lumo::write_record(out, value);
    return Json::parse(text);
}

Json cover_json(const std::optional<std::string>& url) {
    if (!url) return nullptr;
    Json cover = Json::object();
    // The five characters skipped are "data:". In "data:image/png;base64,..." the semicolon is at
    // 14, so 14 - 5 = 9 characters are kept: "image/png".
    cover["mime"] = url->substr(5, url->find(';') - 5);
    cover["length"] = url->size();
    return cover;
}

} // namespace

std::optional<ListingArgs> parse_listing_args(Args args) {
    ListingArgs parsed;
    for (const auto& arg : args) {
        if (arg == "--covers") {
            parsed.covers = true;
        } else if (!parsed.dir && !arg.starts_with("--")) {
            parsed.dir = arg;
        } else {
            // A second folder or an unknown option ends here.
            return std::nullopt;
        }
    }
    return parsed;
}

void write_library(Json& out, const lumo::Library& library, const CoverOf& cover_of) {
    Json sets = Json::array();
    for (const auto& set : library.sets) {
        Json item = record(set);
        // An empty function leaves the key out altogether, whereas null means a cover was asked
        // for and none came back.
        if (cover_of) item["cover"] = cover_json(cover_of(set));
        sets.push_back(std::move(item));
    }
    out["sets"] = std::move(sets);
    Json collections = Json::array();
    for (const auto& collection : library.collections) collections.push_back(record(collection));
    out["collections"] = std::move(collections);
    Json skins = Json::array();
    for (const auto& skin : library.skins) {
        Json files = Json::array();
        for (const auto& file : skin.files) files.push_back(record(file));
        skins.push_back({{"id", skin.id}, {"name", skin.name}, {"creator", skin.creator}, {"files", std::move(files)}});
    }
    out["skins"] = std::move(skins);
}

} // namespace inspect::library
