// lumo-inspect collections FILE: a collection.db exactly as stored; absent names and MD5s are
// null.

#include "tools/lumo-inspect/command.hpp"

#include "src/stable/collection_db.hpp"

namespace {

using inspect::Json;
using inspect::optional_text;

// Reads the whole file and decodes it before building any JSON, so a file that fails to decode
// gives only the error message.
int run_collections(inspect::Args args) {
    static const inspect::Command self{"collections", "FILE", run_collections};
    if (args.size() != 1) return inspect::usage(self);
    std::string bytes, error;
    if (!inspect::read_file(args[0], bytes, error)) return inspect::fail(error);
    auto db = lumo::stable::read_collection_db(bytes);
    if (!db) return inspect::fail(db.error().message());

    Json collections = Json::array();
    for (const auto& c : db->collections) {
        Json md5s = Json::array();
        // Absent entries are kept as null and nothing is sorted or merged, so a position in the
        // printed list is the position in the decoded one: an absent MD5 followed by a present one
        // prints as null, then its text.
        for (const auto& m : c.md5s) md5s.push_back(optional_text(m));
        collections.push_back({{"name", optional_text(c.name)}, {"md5s", std::move(md5s)}});
    }
    Json out = Json::object();
    out["version"] = db->version;
    out["collections"] = std::move(collections);
    return inspect::print(out);
}

const inspect::Registration collections_registration{"collections", "FILE", run_collections};

} // namespace
