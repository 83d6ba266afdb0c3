// lumo-inspect storyboard PATH [--at MS]...: the compiled storyboard of a beatmap (its own Events
// plus the set's .osb) or of one .osb script, and the visible sprites at the given times.

#include "tools/lumo-inspect/command.hpp"

#include "tarnwick/storyboard/loading.hpp"
#include "tarnwick/storyboard/timeline.hpp"

#include <array>
#include <charconv>
#include <iterator>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace inspect {
namespace {

namespace sb = tarnwick::storyboard;

// Loads a storyboard, compiles it into timelines and prints totals, a sprite count per layer and
// the sprite states at each requested time. All arguments are parsed before a file is opened. The
// extension decides how load reads the path, and its failures travel back as an empty optional
// plus an error text for the handler to print. The compiled result then serves both the counts and
// visible_at.
constexpr const char* layer_names[] = {"Background", "Fail", "Pass", "Foreground", "Overlay"};

// The whole text must be a number: "1500" and "-20.5" pass, while "1500ms" and an empty text do
// not, since from_chars has to succeed and stop exactly at the end.
std::optional<float> parse_time(const std::string& text) {
    float value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
    return value;
}

// Folds ASCII capitals only, by adding 32 ('O' is 79, 'o' is 111), so "MAP.OSB" matches as well.
bool is_osb(const std::filesystem::path& path) {
    std::string ext = path.extension().string();
    for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return ext == ".osb";
}

std::optional<sb::Storyboard> load(const std::string& path, std::string& error) {
    if (is_osb(path)) {
        std::string text;
        if (!read_file(path, text, error)) return std::nullopt;
        // A lone script has no beatmap beside it, so the first text of the pair is empty.
        auto storyboard = sb::parse_pair("", text, true);
        if (!storyboard) error = "no storyboard in " + path;
        return storyboard;
    }
    // Tested first so that a missing file is reported as such and not as a beatmap without a
    // storyboard.
    if (!std::filesystem::is_regular_file(path)) {
        error = "cannot open " + path;
        return std::nullopt;
    }
    auto loaded = sb::read_folder_scripts(path, true);
    if (!loaded) {
        error = "no storyboard for " + path;
        return std::nullopt;
    }
    // A member of a local is not moved implicitly on return; without std::move the storyboard
    // would be copied.
    return std::move(loaded->storyboard);
}

// The f32 as the double that prints with the float's shortest digits (0.4, not 0.4000000059604645).
double f32(float v) {
    char text[32];
    // to_chars writes no terminating zero, so the end pointer it returns must bound the parse
    // below.
    const auto end = std::to_chars(text, text + sizeof text, v).ptr;
    double out = v;
    std::from_chars(text, end, out);
    return out;
}

Json visible_at(const sb::CompiledStoryboard& compiled, float t) {
    Json sprites = Json::array();
    for (const auto& sprite : compiled.sprites) {
        const auto state = sprite.state_at(t);
        // A sprite without a state at t is left out. Alpha is not looked at, so a state with alpha
        // 0 would still be listed.
        if (!state) continue;
        sprites.push_back({
            {"name", sprite.name},
            {"x", f32(state->x)},
            {"y", f32(state->y)},
            {"scale_x", f32(state->scale_x)},
            {"scale_y", f32(state->scale_y)},
            {"rotation", f32(state->rotation)},
            {"colour", {f32(state->colour[0]), f32(state->colour[1]), f32(state->colour[2])}},
            {"alpha", f32(state->alpha)},
            {"flip_h", state->flip_h},
            {"flip_v", state->flip_v},
            {"additive", state->additive},
        });
    }
    return {{"at", f32(t)}, {"sprites", std::move(sprites)}};
}

int run_storyboard(Args args) {
    // Serves only to print the usage, hence the null handler. Its name and argument text repeat
    // those of the registration at the end, so change both together.
    static const Command self{"storyboard", "PATH(.osu|.osb) [--at MS]...", nullptr};
    if (args.empty()) return usage(self);
    std::string path;
    std::vector<float> times;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--at") {
            if (i + 1 >= args.size()) return usage(self);
            // Steps over the value as well, so the next round does not take it for the path.
            const auto t = parse_time(args[++i]);
            if (!t) return fail("not a time in milliseconds: " + args[i]);
            times.push_back(*t);
        } else if (path.empty()) {
            path = args[i];
        } else {
            return usage(self);
        }
    }
    if (path.empty()) return usage(self);

    std::string error;
    auto storyboard = load(path, error);
    if (!storyboard) return fail(error);
    // The storyboard is moved from here; everything below reads the compiled form.
    const auto compiled = sb::compile_timelines(std::move(*storyboard));

    std::array<std::size_t, std::size(layer_names)> per_layer{};
    // The layer's numeric value is the index, so layer_names must follow the order of the layer
    // enum and have a name for each value.
    for (const auto& sprite : compiled.sprites) ++per_layer[static_cast<std::size_t>(sprite.layer)];
    Json layers = Json::object();
    for (std::size_t i = 0; i < per_layer.size(); ++i) layers[layer_names[i]] = per_layer[i];
    Json frames = Json::array();
    // Keeps the order of the --at options, repeats included; without any, the list is an empty
    // array.
    for (float t : times) frames.push_back(visible_at(compiled, t));

    Json out;
    out["sprites"] = compiled.sprites.size();
    out["total_commands"] = compiled.total_commands;
    out["total_loop_repeats"] = compiled.total_loop_repeats;
    out["samples"] = compiled.samples.size();
    out["videos"] = compiled.video_count;
    out["layers"] = std::move(layers);
    out["at"] = std::move(frames);
    return print(out);
}

const Registration storyboard_registration("storyboard", "PATH(.osu|.osb) [--at MS]...", run_storyboard);

} // namespace
} // namespace inspect
