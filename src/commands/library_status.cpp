#include "src/commands/library_status.hpp"

#include "src/protocol/json_writer.hpp"


namespace lumo::commands {
namespace {

void write_file(protocol::JsonWriter& json, const SetFile& file) {
    json.raw("{");
    json.key("filename", true);
    json.string(file.filename);
    json.key("hash", false);
    json.string(file.hash);
    json.key("size", false);
    json.number(static_cast<std::uint64_t>(file.size));
    json.raw("}");
}

void write_beatmap(protocol::JsonWriter& json, const LibraryBeatmap& b) {
    json.raw("{");
    json.key("sha2", true);
    json.string(b.sha2);
    json.key("md5", false);
    json.string(b.md5);
    json.key("name", false);
    json.string(b.name);
    json.key("ruleset", false);
    json.string(b.ruleset);
    json.key("starRating", false);
    json.number(b.star_rating);
    json.key("lengthMs", false);
    json.number(b.length_ms);
    json.key("ar", false);
    json.number(b.ar);
    json.key("cs", false);
    json.number(b.cs);
    json.key("od", false);
    json.number(b.od);
    json.key("hp", false);
    json.number(b.hp);
    json.key("bpm", false);
    json.number(b.bpm);
    json.key("onlineId", false);
    json.number(b.online_id);
    json.raw("}");
}

template <class T, class Write>
void write_list(protocol::JsonWriter& json, const std::vector<T>& items, Write&& write) {
    json.raw("[");
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i != 0) json.raw(",");
        write(json, items[i]);
    }
    json.raw("]");
}

void write_set(protocol::JsonWriter& json, const LibrarySet& set) {
    json.raw("{");
    json.key("id", true);
    json.string(set.id);
    json.key("onlineId", false);
    json.number(set.online_id);
    json.key("dateAddedMs", false);
    json.number(set.date_added_ms);
    json.key("artist", false);
    json.string(set.artist);
    json.key("artistUnicode", false);
    json.string(set.artist_unicode);
    json.key("title", false);
    json.string(set.title);
    json.key("titleUnicode", false);
    json.string(set.title_unicode);
    json.key("creator", false);
    json.string(set.creator);
    json.key("tags", false);
    json.string(set.tags);
    json.key("source", false);
    json.string(set.source);
    if (set.root) {
        json.key("root", false);
        json.string(*set.root);
    }
    json.key("sbVideo", false);
    json.boolean(set.sb_video);
    json.key("beatmaps", false);
    write_list(json, set.beatmaps, write_beatmap);
    json.key("files", false);
    write_list(json, set.files, write_file);
    json.raw("}");
}

void write_collection(protocol::JsonWriter& json, const Collection& collection) {
    json.raw("{");
    json.key("name", true);
    json.string(collection.name);
    json.key("md5s", false);
    write_list(json, collection.md5s, [](protocol::JsonWriter& j, const std::string& md5) { j.string(md5); });
    json.raw("}");
}

} // namespace

std::string library_status_json(const LibraryStatus& status) {
    std::string out;
    protocol::JsonWriter json(out);
    json.raw("{");
    json.key("source", true);
    json.string(status.source);
    json.key("realmPath", false);
    if (status.realm_path) {
        json.path(*status.realm_path);
    } else {
        json.null();
    }
    json.key("lazerAvailable", false);
    json.boolean(status.lazer_available);
    json.key("stableAvailable", false);
    json.boolean(status.stable_available);
    static const Library empty;
    const Library& library = status.library ? *status.library : empty;
    json.key("sets", false);
    write_list(json, library.sets, write_set);
    json.key("collections", false);
    write_list(json, library.collections, write_collection);
    json.raw("}");
    return out;
}

std::string library_set_json(const LibrarySet& set) {
    std::string out;
    protocol::JsonWriter json(out);
    write_set(json, set);
    return out;
}

std::string collection_json(const Collection& collection) {
    std::string out;
    protocol::JsonWriter json(out);
    write_collection(json, collection);
    return out;
}

} // namespace lumo::commands
