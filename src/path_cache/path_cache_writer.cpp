/*
 * Turns a path cache map into compact JSON text: one object with a member for each entry, holding
 * its difficulties and its manifest. Control runs from serialize through write_set to write_diff,
 * all appending to one string through a shared JsonWriter.
 */
#include "src/path_cache/path_cache_json.hpp"

#include "src/protocol/json_writer.hpp"

#include <cmath>

namespace lumo::path_cache {
namespace {

using protocol::JsonWriter;

// A damaged database row can carry NaN or an infinity; the reader refuses null for a number.
void finite(JsonWriter& out, double value) { out.number(std::isfinite(value) ? value : 0.0); }

void write_diff(JsonWriter& out, const CachedDiff& d) {
    out.raw("{");
    // The flag given to key is true for an object's first member, which has no comma before it.
    out.key("sha2", true);
    out.string(d.sha2);
    out.key("name", false);
    out.string(d.name);
    out.key("star", false);
    finite(out, d.star);
    out.key("lengthMs", false);
    finite(out, d.length_ms);
    out.key("osuPath", false);
    out.string(d.osu_path);
    out.raw("}");
}

void write_set(JsonWriter& out, const CachedSet& set) {
    out.raw("{");
    out.key("diffs", true);
    out.raw("[");
    for (std::size_t i = 0; i < set.diffs.size(); ++i) {
        if (i > 0) out.raw(",");
        write_diff(out, set.diffs[i]);
    }
    out.raw("]");
    out.key("manifest", false);
    // An absent manifest becomes null, while a present but empty one becomes an empty array, so
    // the two stay distinct.
    if (!set.manifest) {
        out.null();
    } else {
        out.raw("[");
        for (std::size_t i = 0; i < set.manifest->size(); ++i) {
            if (i > 0) out.raw(",");
            write_record(out, (*set.manifest)[i]);
        }
        out.raw("]");
    }
    out.raw("}");
}

} // namespace

std::string serialize(const Map& map) {
    std::string text;
    text.reserve(128);
    JsonWriter out(text);
    out.raw("{");
    bool first = true;
    for (const auto& [key, set] : map.entries()) {
        out.key(key, first);
        first = false;
        write_set(out, set);
    }
    out.raw("}");
    return text;
}

} // namespace lumo::path_cache
