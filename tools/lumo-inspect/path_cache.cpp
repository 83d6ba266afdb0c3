// lumo-inspect path-cache [FILE]: the path cache as the controller would read it, from FILE or
// from path-cache.json in the application data folder; an unreadable file is an empty cache.

#include "tools/lumo-inspect/command.hpp"

#include "src/path_cache/path_cache.hpp"
#include "src/path_cache/path_cache_json.hpp"

namespace {

int run_path_cache(inspect::Args args) {
    static const inspect::Command self{"path-cache", "[FILE]", run_path_cache};
    if (args.size() > 1) return inspect::usage(self);
    const auto file = args.empty() ? lumo::path_cache::file() : std::optional<std::filesystem::path>(args[0]);
    const auto map = file ? lumo::path_cache::load_from(*file) : lumo::path_cache::Map{};

    inspect::Json out = inspect::Json::object();
    out["file"] = file ? inspect::Json(file->string()) : inspect::Json(nullptr);
    // The cache's own writer gives the file's JSON form; the library only lays it out.
    out["sets"] = inspect::Json::parse(lumo::path_cache::serialize(map));
    return inspect::print(out);
}

const inspect::Registration path_cache_registration{"path-cache", "[FILE]", run_path_cache};

} // namespace
