// lumo-inspect open PATH [--diff TEXT]: opens the input as the renderer's loader does,
// extracting an archive into the same private folder, and prints the opened set and the
// beatmap the difficulty text chooses.

#include "tools/lumo-inspect/command.hpp"

#include "platform/sys/private_temp.hpp"
#include "src/loader/folder_key.hpp"
#include "src/loader/open_source.hpp"

namespace {

using inspect::Json;

int run_open(inspect::Args args) {
    std::optional<std::string> path;
    std::optional<std::string> diff;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--diff" && i + 1 < args.size()) {
            diff = args[++i];
        } else if (!path) {
            path = args[i];
        } else {
            path.reset();
            break;
        }
    }
    if (!path) return inspect::usage({"open", "PATH [--diff TEXT]", run_open});
    auto temp = lumo::sys::private_temp_dir();
    if (!temp) return inspect::fail(temp.error().message());
    lumo::loader::SourceCache cache;
    auto source = lumo::loader::open_source(cache, *path, *temp);
    if (!source) return inspect::fail(source.error().message());
    Json out{{"dir", source->dir.string()},
             {"file", source->file.string()},
             {"osu_names", source->osu_names},
             {"osb_only", source->osb_only},
             {"folder_key", lumo::loader::extraction_folder_name(*path)}};
    auto playable = lumo::loader::load_playable(cache, *path, diff, *temp);
    if (!playable) return inspect::fail(playable.error().message());
    out["path"] = playable->path.string();
    out["diff_name"] = playable->diff_name ? Json(*playable->diff_name) : Json(nullptr);
    return inspect::print(out);
}

const inspect::Registration open_registration("open", "PATH [--diff TEXT]", run_open);

} // namespace
