// lumo-inspect storyboard-prepare PATH [--ffprobe PROG] [--texture NAME]...: a storyboard made
// ready for the layer. A .osu goes through the folder loader with the beatmap's background
// name; an .osb through the provider loader with an empty beatmap, a resolver and a folder
// store over its folder. Each --texture name is then loaded from the prepared store.

#include "sablemere/render/texture.hpp"
#include "sablemere/storyboard/loading.hpp"
#include "tarnwick/beatmap.hpp"
#include "tools/lumo-inspect/command.hpp"

#include <filesystem>
#include <optional>

namespace {

namespace fs = std::filesystem;
using inspect::Json;
using inspect::number;

// Runs the loading stage alone, without any GPU work, and prints what came out of it. Arguments
// are collected first, then the extension selects one of two loaders, and both fill the same
// prepared value, so everything after the branch is shared. The requested textures are loaded from
// the prepared store, which makes it possible to see whether a name resolves in the very store the
// storyboard would use.
int run_storyboard_prepare(inspect::Args args);

const inspect::Registration storyboard_prepare_registration(
    "storyboard-prepare", "PATH [--ffprobe PROG] [--texture NAME]...", run_storyboard_prepare);

int run_storyboard_prepare(inspect::Args args) {
    std::optional<std::string> path;
    std::optional<fs::path> ffprobe;
    std::vector<std::string> textures;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // The value must be there: a trailing --ffprobe matches no branch and ends in the usage.
        // If the option is repeated, the last one counts.
        if (args[i] == "--ffprobe" && i + 1 < args.size()) {
            ffprobe = args[++i];
        } else if (args[i] == "--texture" && i + 1 < args.size()) {
            // Names are kept in order and may repeat; each gets its own entry in the output.
            textures.push_back(args[++i]);
        } else if (!path && !args[i].starts_with("--")) {
            path = args[i];
        } else {
            // Clearing the path makes the check below print the usage, even if a path had been
            // read before.
            path.reset();
            break;
        }
    }
    if (!path) {
        for (const auto& c : inspect::commands())
            if (c.name == "storyboard-prepare") return inspect::usage(c);
    }

    std::string text, error;
    // Read before the branch, so an unreadable path gives the same error for both kinds of file.
    // The folder loader is later given the path and not this text.
    if (!inspect::read_file(*path, text, error)) return inspect::fail(error);
    const fs::path file(*path);
    const fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();

    std::optional<sablemere::storyboard::PreparedStoryboard> prepared;
    if (file.extension() == ".osb") {
        // Follows the same steps as the resolver of storyboard-frame, so a change to how names are
        // found belongs in both. An empty result tells the loader that the name has no file.
        auto resolver = [folder](std::string_view name) -> std::optional<fs::path> {
            std::string n(name);
            std::replace(n.begin(), n.end(), '\\', '/');
            // Checked after the slashes are turned and before the join, since joining an absolute
            // name would discard the folder.
            if (!sablemere::render::safe_relative_name(n)) return std::nullopt;
            std::error_code ec;
            if (fs::is_regular_file(folder / n, ec)) return folder / n;
            return std::nullopt;
        };
        prepared = sablemere::storyboard::load_from_provider("", text, std::nullopt, resolver, ffprobe,
                                                             sablemere::render::TextureStore::from_folder(folder));
    } else {
        // Parsed for the background name only. If parsing fails, the loader is called without one
        // and the command goes on.
        const auto beatmap = tarnwick::parse_beatmap(text);
        std::optional<std::string> background;
        if (beatmap) background = beatmap->background;
        prepared = sablemere::storyboard::load_from_folder(
            file, background ? std::optional<std::string_view>(*background) : std::nullopt, ffprobe);
    }
    if (!prepared) return inspect::fail("no storyboard: the scripts could not be read or hold nothing");

    // Stays null in the output when the storyboard has no video.
    Json video = nullptr;
    if (prepared->video) {
        const auto& v = *prepared->video;
        video = Json{{"path", v.path.string()},      {"fps", number(v.fps)},  {"start_ms", number(v.start_ms)},
                     {"duration_ms", number(v.duration_ms)}, {"width", v.width}, {"height", v.height}};
    }
    Json loaded = Json::array();
    for (const auto& name : textures) {
        // A null image is a result and not an error: the entry then says found false with null
        // sizes, and the remaining names are still tried.
        const auto image = prepared->store.load(name);
        loaded.push_back({{"name", name},
                          {"found", image != nullptr},
                          {"width", image ? Json(image->width) : Json(nullptr)},
                          {"height", image ? Json(image->height) : Json(nullptr)}});
    }
    return inspect::print(Json{{"sprites", prepared->timelines.sprites.size()},
                               {"widescreen", prepared->timelines.widescreen},
                               {"has_overlay", prepared->has_overlay},
                               {"background_in_storyboard", prepared->background_in_storyboard},
                               {"video_only", prepared->video_only},
                               {"use_skin_sprites", prepared->use_skin_sprites},
                               {"samples", prepared->samples.size()},
                               {"cpu_budget", prepared->store.cpu_budget()},
                               {"video", std::move(video)},
                               {"textures", std::move(loaded)}});
}

} // namespace
