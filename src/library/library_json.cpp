#include "src/library/library_json.hpp"

#include "src/protocol/json_writer.hpp"

#include <charconv>

namespace lumo {
namespace {

using protocol::JsonWriter;

// The protocol writer has no signed 64-bit form; ids and times need one.
void signed_number(JsonWriter& out, std::int64_t value) {
    char buf[24];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    out.raw(std::string_view(buf, static_cast<std::size_t>(end - buf)));
}

template <class T>
void list(JsonWriter& out, const std::vector<T>& items) {
    out.raw("[");
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out.raw(",");
        if constexpr (std::is_same_v<T, std::string>) {
            out.string(items[i]);
        } else {
            write_record(out, items[i]);
        }
    }
    out.raw("]");
}

} // namespace

void write_record(JsonWriter& out, const SetFile& file) {
    out.raw("{");
    out.key("filename", true);
    out.string(file.filename);
    out.key("hash", false);
    out.string(file.hash);
    out.key("size", false);
    out.number(file.size);
    out.raw("}");
}

void write_record(JsonWriter& out, const LibraryBeatmap& b) {
    out.raw("{");
    out.key("sha2", true);
    out.string(b.sha2);
    out.key("md5", false);
    out.string(b.md5);
    out.key("name", false);
    out.string(b.name);
    out.key("ruleset", false);
    out.string(b.ruleset);
    out.key("starRating", false);
    out.number(b.star_rating);
    out.key("lengthMs", false);
    out.number(b.length_ms);
    out.key("ar", false);
    out.number(b.ar);
    out.key("cs", false);
    out.number(b.cs);
    out.key("od", false);
    out.number(b.od);
    out.key("hp", false);
    out.number(b.hp);
    out.key("bpm", false);
    out.number(b.bpm);
    out.key("onlineId", false);
    signed_number(out, b.online_id);
    out.raw("}");
}

void write_record(JsonWriter& out, const LibrarySet& s) {
    out.raw("{");
    out.key("id", true);
    out.string(s.id);
    out.key("onlineId", false);
    signed_number(out, s.online_id);
    out.key("dateAddedMs", false);
    signed_number(out, s.date_added_ms);
    out.key("artist", false);
    out.string(s.artist);
    out.key("artistUnicode", false);
    out.string(s.artist_unicode);
    out.key("title", false);
    out.string(s.title);
    out.key("titleUnicode", false);
    out.string(s.title_unicode);
    out.key("creator", false);
    out.string(s.creator);
    out.key("tags", false);
    out.string(s.tags);
    out.key("source", false);
    out.string(s.source);
    if (s.root) {
        out.key("root", false);
        out.string(*s.root);
    }
    out.key("sbVideo", false);
    out.boolean(s.sb_video);
    out.key("beatmaps", false);
    list(out, s.beatmaps);
    out.key("files", false);
    list(out, s.files);
    out.raw("}");
}

void write_record(JsonWriter& out, const Collection& c) {
    out.raw("{");
    out.key("name", true);
    out.string(c.name);
    out.key("md5s", false);
    list(out, c.md5s);
    out.raw("}");
}

} // namespace lumo
